/*
 * Checks the record of the latest backup success and failure: how each outcome updates it, and
 * that it survives being written, read back and turned into the status JSON.
 */
#include <gtest/gtest.h>

#include "host/backup/backup_record.h"

using namespace tessaro::host;

TEST(BackupRecord, AFailureStaysUntilTheNextSuccess) {
    BackupRecord record;
    record = with_success(record, "2026-12-15T18:00:00+01:00", "/daten/tessaro-2026-12-15.dump");
    record = with_failure(record, "2026-12-16T18:00:00+01:00", "Platte voll.");
    EXPECT_EQ(record.last_file, "/daten/tessaro-2026-12-15.dump");
    EXPECT_EQ(record.failure, "Platte voll.");

    // Round trip through the stored text; the flag passed next ends up as "local" in the status.
    const auto read = read_backup_record(write_backup_record(record));
    EXPECT_EQ(read, record);
    EXPECT_EQ(backup_status_json(read, true).dump(),
              R"({"local":true,"last":{"time":"2026-12-15T18:00:00+01:00",)"
              R"("file":"/daten/tessaro-2026-12-15.dump"},)"
              R"("failure":{"time":"2026-12-16T18:00:00+01:00","message":"Platte voll."}})");

    // A success clears the failure, which the status then shows as null.
    record = with_success(record, "2026-12-17T18:00:00+01:00", "/daten/tessaro-2026-12-17.dump");
    EXPECT_EQ(record.failure, "");
    EXPECT_EQ(backup_status_json(record, false).dump(),
              R"({"local":false,"last":{"time":"2026-12-17T18:00:00+01:00",)"
              R"("file":"/daten/tessaro-2026-12-17.dump"},"failure":null})");
}

// Wrong types count as unreadable too: a numeric time gives an empty record instead of an
// exception.
TEST(BackupRecord, AnUnreadableFileReadsAsNothingRecorded) {
    for (const char* text : {"", "kaputt", "[]", R"({"last":"gestern"})",
                             R"({"last":{"time":5},"failure":{"message":""}})"})
        EXPECT_EQ(read_backup_record(text), BackupRecord{}) << text;
}

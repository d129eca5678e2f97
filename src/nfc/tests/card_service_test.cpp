/*
 * Drives PcscCardService through scripted and modelled PC/SC answers and checks messages, failure
 * kinds, calls and pauses without a real reader. A test sets fields of the FakePcsc, runs an
 * operation and compares the CardResult, the logged call texts and the pauses kept by the
 * FakeClock. Scripts for connect and transmit are used up front to back; once one is empty, the
 * fake answers from its reader list and tag. The call log grows for the whole test, so tests with
 * several operations in a row must allow for the entries of earlier ones.
 */
#include "nfc/pcsc_card_service.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_pcsc.h"

namespace tessaro::nfc {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using testing::FakeClock;
using testing::FakePcsc;
using testing::FakeTag;
using testing::ScriptedTransmit;

const Bytes kOk{0x90, 0x00};
// Chip UID that a write on an unscripted FakeTag has to answer, in upper-case hex; a test that
// scripts the UID answer expects its own value instead.
constexpr const char* kUid = "04A1B2C3D4E5F6";
constexpr CardFailure kNoCard = CardFailure::no_card;
constexpr const char* kNoCardText = "Keine Karte aufgelegt.";

// An operation as a value, so that one test body can run several of them. The name goes into
// SCOPED_TRACE, since a failed check inside a loop would otherwise not tell which operation it
// belongs to.
struct Operation {
    const char* name;
    std::function<CardResult(CardService&)> run;
};

// The order matters: WaitingConnectTest picks scan and write by index 1 and 3. The write uses a
// valid number, because a rejected one would end the operation before it reaches the reader.
const std::vector<Operation> kAllOperations{
    {"check_reader", [](CardService& s) { return s.check_reader(); }},
    {"scan", [](CardService& s) { return s.scan(); }},
    {"scan_once", [](CardService& s) { return s.scan_once(); }},
    {"write", [](CardService& s) { return s.write_member_number("1007"); }},
};

class CardServiceTest : public ::testing::Test {
protected:
    // Runs while service still exists, so contexts and connections have to be given back by the
    // end of each operation, failed ones included; a release left to the destructor would show up
    // here as missing.
    void TearDown() override {
        EXPECT_EQ(pcsc.open_contexts(), 0) << "every context is released";
        EXPECT_EQ(pcsc.open_connections(), 0) << "every connection is closed";
    }
    // A caller that passes no uid thereby asserts that the result carries none. Only the presence
    // of a failure kind is checked here; tests that depend on the exact kind compare r.failure
    // themselves.
    void expect_failure(const CardResult& r, const std::string& message,
                        std::optional<std::string> uid = std::nullopt) {
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, message);
        EXPECT_TRUE(r.failure.has_value()) << "every failure names its kind";
        EXPECT_EQ(r.member_number, std::nullopt);
        EXPECT_EQ(r.chip_uid, uid);
    }

    // service is built from pcsc and clock and sees what a test changes in them later, so both
    // must be declared before it: members are created in this order and destroyed in reverse.
    FakePcsc pcsc;
    FakeClock clock;
    PcscCardService service{pcsc, clock};
};

// --- failures every operation shares

TEST_F(CardServiceTest, EveryOperationReportsAMissingResourceManager) {
    pcsc.establish_rv = SCARD_E_NO_SERVICE;
    for (const auto& op : kAllOperations) {
        SCOPED_TRACE(op.name);
        const CardResult r = op.run(service);
        expect_failure(
            r, "PC/SC Dienst nicht verfügbar: The Smart card resource manager is not running");
        EXPECT_EQ(r.failure, CardFailure::service_unavailable);
    }
    // Without a context there is nothing to list or release; a release here would also bring the
    // count of open contexts below zero.
    EXPECT_THAT(pcsc.calls(), Each(std::string("establish user")));
}

TEST_F(CardServiceTest, EveryOperationReportsThatNoReaderIsAttached) {
    pcsc.readers.clear();
    // A tag is set, so the missing reader and not a missing card has to explain the failure.
    pcsc.tag = FakeTag{};
    for (const auto& op : kAllOperations) {
        SCOPED_TRACE(op.name);
        const CardResult r = op.run(service);
        expect_failure(r, "Kein Kartenleser angeschlossen.");
        EXPECT_EQ(r.failure, CardFailure::no_reader);
    }
    EXPECT_TRUE(pcsc.calls_starting_with("connect").empty());
}

TEST_F(CardServiceTest, EveryOperationReportsAListingErrorAndWhetherTheServiceIsGone) {
    struct Case {
        LONG rv;
        const char* text;
        CardFailure kind;
    };
    // The message prefix is the same for both codes, but the kind differs: a stopped service
    // counts as service_unavailable, just as when no context can be established, and the other
    // listing error as reader_error.
    for (const auto& c : std::vector<Case>{
             {SCARD_E_NO_MEMORY, "Not enough memory available to complete this command",
              CardFailure::reader_error},
             {SCARD_E_SERVICE_STOPPED, "The Smart card resource manager has shut down",
              CardFailure::service_unavailable},
         }) {
        pcsc.list_rv = c.rv;
        for (const auto& op : kAllOperations) {
            SCOPED_TRACE(std::string(op.name) + " " + c.text);
            const CardResult r = op.run(service);
            expect_failure(r, std::string("Fehler beim Lesen der Kartenleser: ") + c.text);
            EXPECT_EQ(r.failure, c.kind);
        }
    }
}

// --- reader check

TEST_F(CardServiceTest, ReaderCheckNamesTheFirstReaderWithoutTouchingTheCard) {
    pcsc.readers = {"ACS ACR122U 00 00", "Second Reader 01 00"};
    const CardResult r = service.check_reader();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "Kartenleser gefunden: ACS ACR122U 00 00");
    EXPECT_EQ(r.failure, std::nullopt);
    EXPECT_EQ(r.member_number, std::nullopt);
    // The exact list leaves no room for a connect, and the check succeeds although no tag is set.
    EXPECT_THAT(pcsc.calls(), ElementsAre("establish user", "list", "release"));
}

TEST_F(CardServiceTest, ReaderCheckShowsUndecodableNameBytesAsReplacementCharacters) {
    // The literal is split because a hex escape takes in all hex digits that follow, and b and e
    // are such digits. The lone byte FC is not valid UTF-8, so one U+FFFD takes its place and the
    // rest of the name stays.
    pcsc.readers = {
        "Leser \xFC"
        "ber"};
    EXPECT_EQ(service.check_reader().message, "Kartenleser gefunden: Leser \uFFFDber");
}

// --- waiting connect (scan and write)

struct WaitCase {
    const char* name;
    std::deque<LONG> connects;  // then the card model answers
    bool held_by_other_program;
    bool tag_present;
    const char* message;  // nullptr: the operation succeeds
    // Connects expected per operation, the final one included; the pauses are one fewer, as none
    // follows the last attempt.
    std::size_t attempts;
};

class WaitingConnectTest : public CardServiceTest,
                           public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingConnectTest, RetriesEveryQuarterSecondForThirtySeconds) {
    const WaitCase& c = GetParam();
    pcsc.connect_script = c.connects;
    pcsc.held_by_other_program = c.held_by_other_program;
    if (c.tag_present) pcsc.tag = FakeTag::with_area("1007");
    // Only scan and write wait for a card. The script is refilled for each, because the first
    // operation uses it up; connects logged by the first are subtracted through before.
    for (const auto& op : {kAllOperations[1], kAllOperations[3]}) {
        SCOPED_TRACE(op.name);
        pcsc.connect_script = c.connects;
        clock.pauses.clear();
        const auto before = pcsc.calls_starting_with("connect").size();
        const CardResult r = op.run(service);
        if (c.message)
            expect_failure(r, c.message);
        else
            EXPECT_TRUE(r.success) << r.message;
        const auto connects = pcsc.calls_starting_with("connect");
        EXPECT_EQ(connects.size() - before, c.attempts);
        EXPECT_EQ(connects.back(), "connect exclusive Fake Reader 00 00");
        // Only pauses of 250 ms are counted, since a successful write adds its own of 40 ms. Five
        // attempts give four such pauses; 121 give 120, which is 120 * 250 = 30 000 ms.
        EXPECT_EQ(std::count(clock.pauses.begin(), clock.pauses.end(), 250),
                  static_cast<long>(c.attempts - 1));
    }
}

// Where connects is empty, the fake's model decides each attempt: no tag gives
// SCARD_E_NO_SMARTCARD, a held card gives SCARD_E_SHARING_VIOLATION. In the two successful cases
// the attempt after the last code reaches the tag, so four codes lead to success on the fifth
// attempt, after 4 * 250 = 1000 ms. A code that means neither a missing nor a busy card ends the
// operation on the first attempt.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitingConnectTest,
    ::testing::Values(
        // Attempts at 0 ms, 250 ms, … 30 000 ms: the 121st is the last.
        WaitCase{"NoCardForThirtySeconds",
                 {},
                 false,
                 false,
                 "Zeitüberschreitung. Es wurde keine Karte aufgelegt.",
                 121},
        WaitCase{"CardHeldByAnotherProgram",
                 {},
                 true,
                 true,
                 "Kartenleser ist belegt oder Karte konnte nicht exklusiv geöffnet werden.",
                 121},
        WaitCase{
            "CardLaidAfterOneSecond",
            {SCARD_E_NO_SMARTCARD, SCARD_E_NOT_READY, SCARD_W_REMOVED_CARD, SCARD_W_RESET_CARD},
            false,
            true,
            nullptr,
            5},
        WaitCase{"ReleasedByTheOtherProgram",
                 {SCARD_E_SHARING_VIOLATION, SCARD_E_SHARING_VIOLATION},
                 false,
                 true,
                 nullptr,
                 3},
        WaitCase{"OtherConnectError",
                 {SCARD_E_PROTO_MISMATCH},
                 false,
                 true,
                 "Verbindungsfehler zum Kartenleser: The requested protocols are incompatible with "
                 "the protocol "
                 "currently in use with the smart card",
                 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CardServiceTest, TimeoutMessageFollowsTheCodeOfTheLastAttempt) {
    // 119 + 1 + 1 codes fill exactly the 121 attempts, with the sharing violation on the last. The
    // 120 codes before it mean no card, yet the answer is reader_busy, so neither the first nor
    // the most frequent code decides. One more code in front would push the violation past the
    // deadline.
    pcsc.connect_script.assign(119, SCARD_E_NO_SMARTCARD);
    pcsc.connect_script.push_back(SCARD_E_NO_SMARTCARD);
    pcsc.connect_script.push_back(SCARD_E_SHARING_VIOLATION);
    const CardResult r = service.scan();
    expect_failure(r, "Kartenleser ist belegt oder Karte konnte nicht exklusiv geöffnet werden.");
    EXPECT_EQ(r.failure, CardFailure::reader_busy);
}

// --- waiting scan

TEST_F(CardServiceTest, ScanAnswersTheMemberNumberAndNoChipUid) {
    pcsc.tag = FakeTag::with_area("1007");
    const CardResult r = service.scan();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "1007");
    EXPECT_EQ(r.member_number, "1007");
    EXPECT_EQ(r.chip_uid, std::nullopt);
    // FFB0000410 reads from page 4 a length of hex 10, that is 16 bytes, in one transmit. The
    // order counts too: the card is disconnected before its context is released.
    EXPECT_THAT(pcsc.calls(),
                ElementsAre("establish user", "list", "connect exclusive Fake Reader 00 00",
                            "transmit FFB0000410", "disconnect reset", "release"));
}

struct ScanCase {
    const char* name;
    // Answers served first; transmits beyond them reach the tag that holds 1007.
    std::deque<ScriptedTransmit> transmits;
    const char* message;
    std::size_t transmit_count;
    // Expected pauses of 120 ms, one after each transmit that lost the card, even when no further
    // try follows.
    long lost_pauses;
};

class ScanTransmitTest : public CardServiceTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTransmitTest, AnswersTheReadersOutcome) {
    const ScanCase& c = GetParam();
    pcsc.tag = FakeTag::with_area("1007");
    pcsc.transmit_script = c.transmits;
    const CardResult r = service.scan();
    if (c.message)
        expect_failure(r, c.message);
    else
        EXPECT_EQ(r.message, "1007");
    EXPECT_EQ(pcsc.calls_starting_with("transmit").size(), c.transmit_count);
    EXPECT_EQ(std::count(clock.pauses.begin(), clock.pauses.end(), 120), c.lost_pauses);
    // One connection serves all tries: a lost card is retried on the same handle, and the
    // disconnect comes once whether the read succeeded or not.
    EXPECT_THAT(pcsc.calls_starting_with("disconnect"), ElementsAre("disconnect reset"));
}

// The cases hold a bare pointer into this string, so it has to outlive them; a temporary joined
// inside the table would be gone before the message is compared.
const std::string kLost =
    "Karte konnte nicht gelesen werden: Karte wurde entfernt oder Verbindung wurde zurückgesetzt";

// Three tries are the limit: after two lost transmits the third reaches the tag and succeeds,
// after three the read fails. Other transmit errors and refused status words are answered without
// a retry. Short responses still yield a status word: a single byte 90 fills both halves, so
// SW=9090, and no byte gives SW=0000. An area of zeros, or of blanks, a tab and a zero, comes with
// status 9000 but holds no number, so it is a failure as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanTransmitTest,
    ::testing::Values(
        ScanCase{
            "ThreeLostCardTransmitsFail",
            {{SCARD_W_REMOVED_CARD, {}}, {SCARD_W_RESET_CARD, {}}, {SCARD_E_NOT_TRANSACTED, {}}},
            kLost.c_str(),
            3,
            3},
        ScanCase{"TwoLostCardTransmitsThenSuccess",
                 {{SCARD_W_RESET_CARD, {}}, {SCARD_W_REMOVED_CARD, {}}},
                 nullptr,
                 3,
                 2},
        ScanCase{"OtherTransmitErrorFailsAtOnce",
                 {{SCARD_E_INSUFFICIENT_BUFFER, {}}},
                 "Karte konnte nicht gelesen werden: The data buffer to receive returned data is "
                 "too small for the "
                 "returned data",
                 1,
                 0},
        ScanCase{"RefusedRead",
                 {{SCARD_S_SUCCESS, {0x6A, 0x82}}},
                 "Lesen der Karte fehlgeschlagen. SW=6A82",
                 1,
                 0},
        ScanCase{"OneByteResponse",
                 {{SCARD_S_SUCCESS, {0x90}}},
                 "Lesen der Karte fehlgeschlagen. SW=9090",
                 1,
                 0},
        ScanCase{"EmptyResponse",
                 {{SCARD_S_SUCCESS, {}}},
                 "Lesen der Karte fehlgeschlagen. SW=0000",
                 1,
                 0},
        ScanCase{
            "BlankCard",
            {{SCARD_S_SUCCESS, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x00}}},
            "Karte ist leer oder nicht beschrieben.",
            1,
            0},
        ScanCase{"WhiteSpaceOnly",
                 {{SCARD_S_SUCCESS, Bytes{' ', ' ', '\t', 0, 0x90, 0x00}}},
                 "Karte ist leer oder nicht beschrieben.",
                 1,
                 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CardServiceTest, ScanReadsInvalidUtf8AsReplacementCharacters) {
    // Split so that the 7 does not become part of the hex escape. The bad byte does not fail the
    // scan: four bytes give four characters, with U+FFFD in third place.
    pcsc.tag = FakeTag::with_area(
        "10\xFF"
        "7");
    const CardResult r = service.scan();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.member_number, "10\uFFFD7");
}

TEST_F(CardServiceTest, OnlyTheFirstReaderIsUsedEvenWhenTheCardLiesOnTheSecond) {
    pcsc.readers = {"Fake Reader 00 00", "Other Reader 01 00"};
    // 200 codes are more than the 121 attempts of one scan, so the script never runs out and the
    // tag is not consulted. The loop below shows that none of these attempts turns to the second
    // reader.
    pcsc.connect_script.assign(200, SCARD_E_NO_SMARTCARD);
    const CardResult r = service.scan();
    expect_failure(r, "Zeitüberschreitung. Es wurde keine Karte aufgelegt.");
    EXPECT_EQ(r.failure, CardFailure::timeout);
    for (const auto& c : pcsc.calls_starting_with("connect"))
        EXPECT_EQ(c, "connect exclusive Fake Reader 00 00");
}

// --- single read

struct SingleReadCase {
    const char* name;
    // A code here makes the only attempt fail; when empty, the tag answers the connect.
    std::deque<LONG> connects;
    std::deque<ScriptedTransmit> transmits;
    CardFailure kind;
    const char* message;
    // Whether the connect succeeds, so that a disconnect has to follow.
    bool connected;
};

class SingleReadTest : public CardServiceTest,
                       public ::testing::WithParamInterface<SingleReadCase> {};

TEST_P(SingleReadTest, ConnectsOnceSharedAndAnswersACode) {
    const SingleReadCase& c = GetParam();
    pcsc.tag = FakeTag::with_area("1007");
    pcsc.connect_script = c.connects;
    pcsc.transmit_script = c.transmits;
    const CardResult r = service.scan_once();
    expect_failure(r, c.message);
    EXPECT_EQ(r.failure, c.kind);
    // Shared and only once, unlike the waiting operations: even a missing card is answered at
    // once, without a pause.
    EXPECT_THAT(pcsc.calls_starting_with("connect"),
                ElementsAre("connect shared Fake Reader 00 00"));
    // Zero when the connect failed, otherwise one: a lost card is not tried again here.
    EXPECT_LE(pcsc.calls_starting_with("transmit").size(), 1u);
    // A disconnect may follow only a connection that was opened. It unpowers the card, where scan
    // and write reset it.
    if (c.connected)
        EXPECT_THAT(pcsc.calls_starting_with("disconnect"), ElementsAre("disconnect unpower"));
    else
        EXPECT_TRUE(pcsc.calls_starting_with("disconnect").empty());
    EXPECT_TRUE(clock.pauses.empty());
}

// Several codes are sorted differently from the waiting scan. A sharing violation is an error at
// once, SCARD_E_NOT_TRANSACTED is a read error and not a lost card, and a single byte counts as an
// empty answer in place of SW=9090. Status word 6300 is taken as no card, while 6A82 stays a
// refusal with the word in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, SingleReadTest,
    ::testing::Values(
        SingleReadCase{"NoCard", {SCARD_E_NO_SMARTCARD}, {}, kNoCard, kNoCardText, false},
        SingleReadCase{"CardReset", {SCARD_W_RESET_CARD}, {}, kNoCard, kNoCardText, false},
        SingleReadCase{"ConnectError",
                       {SCARD_E_SHARING_VIOLATION},
                       {},
                       CardFailure::reader_error,
                       "Verbindungsfehler: The smart card cannot be accessed because of other "
                       "connections outstanding",
                       false},
        SingleReadCase{
            "CardGoneDuringRead", {}, {{SCARD_W_REMOVED_CARD, {}}}, kNoCard, kNoCardText, true},
        SingleReadCase{"ReadError",
                       {},
                       {{SCARD_E_NOT_TRANSACTED, {}}},
                       CardFailure::reader_error,
                       "Lesefehler: An attempt was made to end a non-existent transaction",
                       true},
        SingleReadCase{"EmptyReaderAnswer",
                       {},
                       {{SCARD_S_SUCCESS, {0x90}}},
                       CardFailure::reader_error,
                       "Leere Reader-Antwort",
                       true},
        SingleReadCase{
            "NoCardStatusWord", {}, {{SCARD_S_SUCCESS, {0x63, 0x00}}}, kNoCard, kNoCardText, true},
        SingleReadCase{"RefusedStatusWord",
                       {},
                       {{SCARD_S_SUCCESS, {0x6A, 0x82}}},
                       CardFailure::card_refused,
                       "Lesen fehlgeschlagen. SW=6A82",
                       true},
        SingleReadCase{
            "BlankCard",
            {},
            {{SCARD_S_SUCCESS, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x00}}},
            CardFailure::empty_card,
            "Karte ist leer oder nicht beschrieben.",
            true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CardServiceTest, SingleReadAnswersTheTrimmedNumber) {
    pcsc.tag = FakeTag::with_area(" 1007  ");
    const CardResult r = service.scan_once();
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, "1007");
    EXPECT_EQ(r.member_number, "1007");
}

TEST_F(CardServiceTest, SingleReadResetsTheCardWhenUnpoweringFails) {
    pcsc.tag = FakeTag::with_area("1007");
    // The fake keeps the connection open when unpowering fails, so without the second disconnect
    // TearDown would find one left. The failed cleanup does not replace the read error in the
    // message.
    pcsc.unpower_rv = SCARD_E_INVALID_HANDLE;
    pcsc.transmit_script = {{SCARD_S_SUCCESS, {0x90}}};
    expect_failure(service.scan_once(), "Leere Reader-Antwort");
    EXPECT_THAT(pcsc.calls_starting_with("disconnect"),
                ElementsAre("disconnect unpower", "disconnect reset"));
}

// --- write

TEST_F(CardServiceTest, WriteChecksTheByteLengthBeforeAnyReaderCall) {
    struct Case {
        std::string number;
        const char* message;
    };
    for (const auto& c : std::vector<Case>{
             {"", "Mitgliedsnummer ist leer."},
             {"12345678901234567", "Mitgliedsnummer ist zu lang. Maximal 16 Zeichen sind erlaubt."},
             {"ÄÖÜäöüß123",
              "Mitgliedsnummer ist zu lang. Maximal 16 Zeichen sind erlaubt."},  // 10 characters,
                                                                                 // 17 bytes
         }) {
        const CardResult r = service.write_member_number(c.number);
        expect_failure(r, c.message);
        EXPECT_EQ(r.failure, CardFailure::invalid_member_number);
    }
    // Not even a context is established, so a bad number is reported the same way when no service
    // or reader is there.
    EXPECT_TRUE(pcsc.calls().empty());
}

TEST_F(CardServiceTest, WriteFillsPagesFourToSevenAndAnswersTheUid) {
    pcsc.tag = FakeTag{};
    const CardResult r = service.write_member_number("1007");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, std::string("Karte erfolgreich beschrieben. UID ") + kUid);
    EXPECT_EQ(r.chip_uid, kUid);
    EXPECT_EQ(r.member_number, std::nullopt);
    // The UID is read before the first page is written. The 16 bytes go out as four pages of four:
    // 31303037 is the text 1007 on page 4, and pages 5 to 7 are sent as zeros, so that nothing of
    // an older, longer number stays behind it.
    EXPECT_THAT(pcsc.calls(),
                ElementsAre("establish user", "list", "connect exclusive Fake Reader 00 00",
                            "transmit FFCA000000", "transmit FFD600040431303037",
                            "transmit FFD600050400000000", "transmit FFD600060400000000",
                            "transmit FFD600070400000000", "disconnect reset", "release"));
    // One pause of 40 ms after each page, the last included; the UID read has none.
    EXPECT_THAT(clock.pauses, ElementsAre(40, 40, 40, 40));
}

TEST_F(CardServiceTest, WriteOfSixteenBytesLeavesNoZeroAndReadsBackTheSame) {
    // Both numbers fill the area exactly: 16 ASCII letters, and seven two-byte letters plus two
    // digits, 7 * 2 + 2 = 16 bytes. Reading must therefore manage without a zero that ends the
    // number.
    for (const std::string number : {"ABCDEFGHIJKLMNOP", "ÄÖÜäöüß12"}) {
        SCOPED_TRACE(number);
        pcsc.tag = FakeTag{};
        ASSERT_TRUE(service.write_member_number(number).success);
        EXPECT_EQ(pcsc.current_tag()->area(), number);
        EXPECT_EQ(service.scan().member_number, number);
    }
}

TEST_F(CardServiceTest, WriteKeepsBlanksThatAReadTrims) {
    pcsc.tag = FakeTag{};
    ASSERT_TRUE(service.write_member_number("  1007 ").success);
    // The length 16 is given because the constructor would otherwise stop at the first zero: seven
    // characters including blanks, then nine zeros.
    EXPECT_EQ(pcsc.current_tag()->area(), std::string("  1007 \0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(service.scan().member_number, "1007");
    EXPECT_EQ(service.scan_once().member_number, "1007");
}

TEST_F(CardServiceTest, CardLiftedAfterPageFiveFailsOnPageSixWithTheUid) {
    pcsc.tag = FakeTag::with_area("OLDOLDOLDOLDOLD!");
    // Pages 4 and 5 are stored, then the fake drops the tag, so page 6 finds no card. Its three
    // tries add 120 ms each to the two pauses of 40 ms for the good pages, and page 7 is not sent.
    // The UID was read earlier, so the failure can still name the half-written card.
    pcsc.vanish_after_page_writes = 2;
    const CardResult r = service.write_member_number("NEWNEWNEWNEWNEW");
    expect_failure(
        r, "Schreibfehler auf Seite 6: Karte wurde entfernt oder Verbindung wurde zurückgesetzt",
        kUid);
    EXPECT_EQ(pcsc.calls_starting_with("transmit FFD60006").size(), 3u);
    EXPECT_TRUE(pcsc.calls_starting_with("transmit FFD60007").empty());
    EXPECT_THAT(clock.pauses, ElementsAre(40, 40, 120, 120, 120));
    EXPECT_THAT(pcsc.calls_starting_with("disconnect"), ElementsAre("disconnect reset"));
}

TEST_F(CardServiceTest, PagesBeforeAFailedPageKeepTheirNewBytes) {
    pcsc.tag = FakeTag::with_area("OLDOLDOLDOLDOLD!");
    pcsc.refused_pages[6] = {0x6A, 0x82};
    expect_failure(service.write_member_number("NEWNEWNEWNEWNEW"),
                   "Schreiben auf Seite 6 fehlgeschlagen. SW=6A82", kUid);
    // Pages 4 and 5 hold the first eight new bytes, NEWNEWNE; the last eight, DOLDOLD!, are still
    // the old ones. A failed write is not rolled back.
    EXPECT_EQ(pcsc.current_tag()->area(), "NEWNEWNEDOLDOLD!");
}

TEST_F(CardServiceTest, RefusedPageStopsTheWriteWithTheUid) {
    pcsc.tag = FakeTag{};
    pcsc.refused_pages[4] = {0x6A, 0x82};
    expect_failure(service.write_member_number("1007"),
                   "Schreiben auf Seite 4 fehlgeschlagen. SW=6A82", kUid);
    // A refusal is not a lost card, so page 4 is sent once and no further page follows.
    EXPECT_EQ(pcsc.calls_starting_with("transmit FFD6").size(), 1u);
    EXPECT_THAT(pcsc.calls_starting_with("disconnect"), ElementsAre("disconnect reset"));
}

TEST_F(CardServiceTest, WriteFailuresBeforeTheUidCarryNone) {
    struct Case {
        const char* name;
        std::deque<ScriptedTransmit> transmits;
        const char* message;
    };
    // The scripted answers all go to the UID read, the first transmit of a write. A lost card is
    // tried three times there too; with only two codes the tag would answer the third try and the
    // write would go ahead. Status 6300 is a plain refusal here, whereas the single read takes it
    // as no card.
    for (const auto& c : std::vector<Case>{
             {"UidStatus6300",
              {{SCARD_S_SUCCESS, {0x63, 0x00}}},
              "UID lesen fehlgeschlagen. SW=6300"},
             {"UidLost",
              {{SCARD_W_REMOVED_CARD, {}}, {SCARD_W_REMOVED_CARD, {}}, {SCARD_W_REMOVED_CARD, {}}},
              "UID konnte nicht gelesen werden: Karte wurde entfernt oder Verbindung wurde "
              "zurückgesetzt"},
             {"UidTransmitError",
              {{SCARD_E_READER_UNAVAILABLE, {}}},
              "UID konnte nicht gelesen werden: The specified reader is not currently available "
              "for use"}}) {
        SCOPED_TRACE(c.name);
        pcsc.tag = FakeTag{};
        pcsc.transmit_script = c.transmits;
        const auto writes_before = pcsc.calls_starting_with("transmit FFD6").size();
        expect_failure(service.write_member_number("1007"), c.message);
        EXPECT_EQ(pcsc.calls_starting_with("transmit FFD6").size(), writes_before)
            << "nothing written";
    }
}

TEST_F(CardServiceTest, WriteTransmitErrorOnAPageCarriesTheUid) {
    pcsc.tag = FakeTag{};
    // The first answer serves the UID read: the bytes 04 01 before the status word become 0401.
    // The second goes to page 4. It is not retried, for the script is then empty and another try
    // would reach the tag and succeed.
    pcsc.transmit_script = {{SCARD_S_SUCCESS, {0x04, 0x01, 0x90, 0x00}},
                            {SCARD_E_NO_SMARTCARD, {}}};
    expect_failure(service.write_member_number("1007"),
                   "Schreibfehler auf Seite 4: The operation requires a Smart Card, but no Smart "
                   "Card is currently in "
                   "the device",
                   "0401");
}

}  // namespace
}  // namespace tessaro::nfc

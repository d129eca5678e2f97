#include "mail_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include "config.h"

namespace tessaro::gateway {
namespace {

// Password files by path; any other path cannot be read.
FileReader files(std::map<std::string, std::string> content) {
    return [content](const std::string& path) -> std::optional<std::string> {
        const auto it = content.find(path);
        if (it == content.end()) return std::nullopt;
        return it->second;
    };
}

const FileReader kSecret = files({{"/etc/tessaro/smtp-password", "s3cret-Pa55\n"},
                                  {"/etc/tessaro/empty", "\n"},
                                  {"/etc/tessaro/two-lines", "s3cret-Pa55\nzweite Zeile\n"}});

TEST(MailConfig, ReadsEveryKeyWithCommentsAndBlankLines) {
    const MailConfig c = parse_mail_config(
        "# written by the server tooling\r\n"
        "\n"
        "host=smtp.example.de\r\n"
        "port = 587\n"
        "security=starttls        # starttls | tls | none\n"
        "user=verein@example.de   # optional\n"
        "password_file=/etc/tessaro/smtp-password\n"
        "sender=Verein Blau-Weiß <verein@example.de>\n",
        kSecret);
    EXPECT_EQ(c.host, "smtp.example.de");
    EXPECT_EQ(c.port, 587);
    EXPECT_EQ(c.security, MailSecurity::StartTls);
    EXPECT_EQ(c.user, "verein@example.de");
    EXPECT_EQ(c.password, "s3cret-Pa55") << "the trailing newline is not part of it";
    EXPECT_EQ(c.sender.name, "Verein Blau-Weiß");
    EXPECT_EQ(c.sender.address, "verein@example.de");
}

struct GoodCase {
    const char* name;
    std::string text;
    std::string host;
    int port;
    MailSecurity security;
    std::string sender;
};

class MailConfigGood : public testing::TestWithParam<GoodCase> {};

TEST_P(MailConfigGood, IsAccepted) {
    const auto& g = GetParam();
    const MailConfig c = parse_mail_config(g.text, kSecret);
    EXPECT_EQ(c.host, g.host);
    EXPECT_EQ(c.port, g.port);
    EXPECT_EQ(c.security, g.security);
    EXPECT_EQ(c.sender.address, g.sender);
    EXPECT_TRUE(c.user.empty());
    EXPECT_TRUE(c.password.empty());
}

INSTANTIATE_TEST_SUITE_P(
    MailConfig, MailConfigGood,
    testing::Values(
        GoodCase{"tls_without_auth",
                 "host=mail.verein.example\nport=465\nsecurity=TLS\n"
                 "sender=kasse@verein.example",
                 "mail.verein.example", 465, MailSecurity::Tls, "kasse@verein.example"},
        GoodCase{"none_on_loopback_v4", "host=127.0.0.5\nport=2525\nsecurity=none\nsender=a@b.de",
                 "127.0.0.5", 2525, MailSecurity::None, "a@b.de"},
        GoodCase{"none_on_ipv6_loopback",
                 "host=[::1]\nport=25\nsecurity=none\nsender=\"Verein\" <a@b.de>", "::1", 25,
                 MailSecurity::None, "a@b.de"},
        GoodCase{"none_on_localhost", "host=localhost\nport=25\nsecurity=none\nsender=a@b.de",
                 "localhost", 25, MailSecurity::None, "a@b.de"},
        GoodCase{"empty_optional_values",
                 "host=2001:db8::25\nport=587\nsecurity=starttls\nuser=\npassword_file=\n"
                 "sender=a@b.de",
                 "2001:db8::25", 587, MailSecurity::StartTls, "a@b.de"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct BadCase {
    const char* name;
    std::string text;
    std::string expected;  // part of the German message, naming the key
};

class MailConfigBad : public testing::TestWithParam<BadCase> {};

const std::string kValid =
    "host=smtp.example.de\nport=587\nsecurity=starttls\nuser=verein@example.de\n"
    "password_file=/etc/tessaro/smtp-password\nsender=verein@example.de\n";

// The valid file with one line replaced (or removed, when `line` is empty).
std::string with(const std::string& key, const std::string& line) {
    std::string out;
    size_t start = 0;
    while (start < kValid.size()) {
        const size_t end = kValid.find('\n', start);
        const std::string current = kValid.substr(start, end - start);
        out +=
            current.rfind(key + "=", 0) == 0 ? (line.empty() ? "" : line + "\n") : current + "\n";
        start = end + 1;
    }
    return out;
}

TEST_P(MailConfigBad, IsRefusedNamingTheKey) {
    const auto& b = GetParam();
    try {
        parse_mail_config(b.text, kSecret);
        FAIL() << "accepted: " << b.text;
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(b.expected), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << "never the password";
    }
}

INSTANTIATE_TEST_SUITE_P(
    MailConfig, MailConfigBad,
    testing::Values(
        BadCase{"host_missing", with("host", ""), "Mail-Einstellung „host“ fehlt."},
        BadCase{"host_with_path", with("host", "host=smtp.example.de/x"), "„host“"},
        BadCase{"host_with_credentials", with("host", "host=u:p@smtp.example.de"), "„host“"},
        BadCase{"port_zero", with("port", "port=0"),
                "Mail-Einstellung „port“ ist keine Zahl zwischen 1 und 65535."},
        BadCase{"port_too_big", with("port", "port=65536"), "„port“ ist keine Zahl"},
        BadCase{"port_not_a_number", with("port", "port=58x"), "„port“ ist keine Zahl"},
        BadCase{"port_negative", with("port", "port=-25"), "„port“ ist keine Zahl"},
        BadCase{"port_missing", with("port", ""), "„port“ fehlt"},
        BadCase{"security_unknown", with("security", "security=ssl"),
                "„security“ muss starttls, tls oder none sein"},
        BadCase{"security_missing", with("security", ""), "„security“ fehlt"},
        BadCase{"none_to_a_network_host", with("security", "security=none"),
                "„security“ ist none, aber der Mail-Server smtp.example.de ist nicht dieser"},
        BadCase{"none_to_a_private_address",
                "host=10.0.0.25\nport=25\nsecurity=none\nsender=a@b.de", "„security“"},
        BadCase{"none_next_to_loopback", "host=128.0.0.1\nport=25\nsecurity=none\nsender=a@b.de",
                "„security“"},
        BadCase{"none_to_a_name_like_localhost",
                "host=localhost.example.de\nport=25\nsecurity=none\nsender=a@b.de", "„security“"},
        BadCase{"sender_missing", with("sender", ""), "„sender“ fehlt"},
        BadCase{"sender_not_an_address", with("sender", "sender=Verein"), "„sender“ ist keine"},
        BadCase{"sender_unclosed", with("sender", "sender=Verein <a@b.de"), "„sender“"},
        BadCase{"user_without_password", with("password_file", ""), "„password_file“ fehlt"},
        BadCase{"password_without_user", with("user", ""), "„user“ fehlt"},
        BadCase{"password_file_missing",
                with("password_file", "password_file=/etc/tessaro/nowhere"),
                "„password_file“ nennt die Datei /etc/tessaro/nowhere, die nicht lesbar ist."},
        BadCase{"password_file_empty", with("password_file", "password_file=/etc/tessaro/empty"),
                "„password_file“ nennt die Datei /etc/tessaro/empty, die leer ist."},
        BadCase{"password_file_two_lines",
                with("password_file", "password_file=/etc/tessaro/two-lines"),
                "mehr als eine Zeile"},
        BadCase{"unknown_key", kValid + "passwort=geheim\n",
                "Unbekannte Mail-Einstellung „passwort“ in Zeile 7."},
        BadCase{"key_twice", kValid + "port=25\n", "„port“ steht mehrfach"},
        BadCase{"line_without_value", kValid + "smtp.example.de\n", "Zeile 7: erwartet wird"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(MailConfig, LoopbackHosts) {
    for (const char* host : {"127.0.0.1", "127.0.0.5", "127.255.255.254", "::1", "[::1]",
                             "localhost", "LocalHost", "::ffff:127.0.0.1"})
        EXPECT_TRUE(is_loopback_host(host)) << host;
    for (const char* host : {"128.0.0.1", "10.0.0.1", "0.0.0.0", "::", "::2", "localhost.",
                             "127.0.0.1.nip.io", "smtp.example.de", ""})
        EXPECT_FALSE(is_loopback_host(host)) << host;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mailcfg.XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const std::string& content) const {
        const std::string p = path_ + "/" + name;
        std::ofstream(p) << content;
        return p;
    }

private:
    std::string path_;
};

TEST(MailConfig, LoadsFromDiskAndRefusesAMissingPasswordFile) {
    TempDir dir;
    const std::string password = dir.file("smtp-password", "Pa55 mit Leerzeichen #1\r\n");
    const std::string config = dir.file("mail.conf",
                                        "host=smtp.example.de\nport=587\n"
                                        "security=starttls\nuser=verein\n"
                                        "password_file=" +
                                            password + "\nsender=v@example.de\n");
    EXPECT_EQ(load_mail_config(config).password, "Pa55 mit Leerzeichen #1");

    std::filesystem::remove(password);
    try {
        load_mail_config(config);
        FAIL() << "a missing password file is refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("„password_file“"), std::string::npos) << e.what();
    }
    EXPECT_THROW(load_mail_config(dir.file("x", "") + ".missing"), std::invalid_argument);
}

TEST(MailConfig, OptionComesFromFlagOrEnvironment) {
    char program[] = "tessaro-backend";
    char data_dir[] = "--data-dir=/tmp/x";
    char flag[] = "--mail-config=/etc/tessaro/mail.conf";
    ::setenv("TESSARO_MAIL_CONFIG", "/from/env", 1);
    char* only_env[] = {program, data_dir};
    EXPECT_EQ(parse_config(2, only_env).mail_config, "/from/env");
    char* both[] = {program, data_dir, flag};
    EXPECT_EQ(parse_config(3, both).mail_config, "/etc/tessaro/mail.conf");
    ::unsetenv("TESSARO_MAIL_CONFIG");
    EXPECT_EQ(parse_config(2, only_env).mail_config, "");
}

}  // namespace
}  // namespace tessaro::gateway

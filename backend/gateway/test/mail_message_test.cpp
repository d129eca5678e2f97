/*
 * Checks the text of a mail message down to its bytes: header order, line endings and lengths, the
 * encoding of header text and body, and the parsing of sender mailboxes. Small helpers split a
 * message at its first blank line and undo quoted-printable and base64 on their own, so an
 * encoding is judged by what a reader would get back from it. The date and message id are passed
 * in as fixed values, which makes the output repeatable. Hostile input is expected to end in one
 * of two ways: subjects are made harmless, while addresses and ids are refused with an exception.
 */
#include "mail_message.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tessaro::gateway {
namespace {

constexpr std::time_t kDecember17 = 1797514800;  // 2026-12-17T13:40:00Z
const Mailbox kSender{"Verein Blau-Weiß", "verein@example.de"};
const std::string kLink =
    "http://127.0.0.1:54321/auth/v1/verify?token=Zx9_kQ-8mP3vT7wR2yL5nB1cF4hJ6gD0sA&type=signup"
    "&redirect_to=tessaro%3A%2F%2Fapp%2Fwillkommen";

// Splits at CRLF only, so a bare LF stays inside its line. A closing CRLF adds no empty last
// entry, but a blank line in between does: "a\r\n\r\n" gives "a" and "".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// Adding 2 keeps the CRLF of the last header and leaves out the blank line. The message must
// contain a blank line, here and in body_of.
std::string header_block(const std::string& message) {
    return message.substr(0, message.find("\r\n\r\n") + 2);
}

// The separator is four characters long, so the body starts right behind the first blank line;
// later blank lines belong to the body.
std::string body_of(const std::string& message) {
    return message.substr(message.find("\r\n\r\n") + 4);
}

// Reverses quoted-printable as a mail program does: soft breaks vanish, =XX is a byte.
std::string decode_quoted_printable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.compare(i, 3, "=\r\n") == 0) {
            // Together with the loop's own step this skips the three characters of a soft break.
            i += 2;
        } else {
            // For "=C3" the two digits after the sign are read as base 16 and give the byte 0xC3.
            // Anything but hex digits there makes stoi throw, so a malformed escape fails the
            // test.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Expects only alphabet characters and padding. Each character adds six bits, and a byte is taken
// from the top as soon as eight are pending. For "eA==" the values 30 and 0 give 12 bits, 1920;
// shifted right by 4 that is 120, the letter x, and the padding ends the loop.
std::string decode_base64(const std::string& text) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<unsigned>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The decoded text of a header made of encoded words, and each word's own bytes.
std::vector<std::string> encoded_word_texts(const std::string& value) {
    std::vector<std::string> words;
    size_t start = 0;
    while ((start = value.find("=?UTF-8?B?", start)) != std::string::npos) {
        // The prefix is 10 characters long, and base64 contains no question mark, so the next "?="
        // closes this word. Line folds between words are skipped by the search.
        const size_t end = value.find("?=", start + 10);
        words.push_back(decode_base64(value.substr(start + 10, end - start - 10)));
        start = end + 2;
    }
    return words;
}

TEST(MailMessage, CarriesTheHeadersAMailProgramExpects) {
    const std::string m =
        build_mail_message(kSender, "anna@verein.example", "Bitte bestätige deine E-Mail-Adresse",
                           "Hallo,\n\nbitte bestätige:\n" + kLink + "\n", kDecember17, "abc-123_x");
    // The list fixes the order as well as the content. The domain in Message-ID comes from the
    // sender's address, and the empty last entry is the blank line before the body.
    const std::vector<std::string> expected = {
        "Date: Thu, 17 Dec 2026 13:40:00 +0000",
        "From: =?UTF-8?B?VmVyZWluIEJsYXUtV2Vpw58=?= <verein@example.de>",
        "To: anna@verein.example",
        "Subject: =?UTF-8?B?Qml0dGUgYmVzdMOkdGlnZSBkZWluZSBFLU1haWwtQWRyZXNzZQ==?=",
        "Message-ID: <abc-123_x@example.de>",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=UTF-8",
        "Content-Transfer-Encoding: quoted-printable",
        "Auto-Submitted: auto-generated",
        ""};
    const auto all = lines(m);
    // Must stop the test when lines are missing, because the range taken next would otherwise run
    // past the end.
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + expected.size()), expected);
}

TEST(MailMessage, EveryLineEndsInCrLfAndStaysShort) {
    // The input is chosen to be awkward: a subject with 200 letters and no space to fold at, body
    // lines longer than the limit, LF and CRLF mixed, and no line break at the end.
    const std::string m =
        build_mail_message(kSender, "anna@verein.example", std::string(200, 'x') + " ä",
                           kLink + "\n" + std::string(300, 'y') + "\r\nEnde", kDecember17, "id");
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i] == '\n') {
            EXPECT_TRUE(i > 0 && m[i - 1] == '\r') << "bare LF at " << i;
        }
        if (m[i] == '\r') {
            EXPECT_TRUE(i + 1 < m.size() && m[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    EXPECT_EQ(m.substr(m.size() - 2), "\r\n");
    // The sizes exclude the CRLF. Headers get the 78 characters recommended for mail lines, the
    // body the 76 that quoted-printable permits.
    for (const auto& line : lines(header_block(m))) EXPECT_LE(line.size(), 78u) << line;
    for (const auto& line : lines(body_of(m))) EXPECT_LE(line.size(), 76u) << line;
}

TEST(MailMessage, BodyDecodesToTheTextWithTheLinkWhole) {
    const std::string text = "Grüße an alle = Mitglieder \nZeile mit Tab am Ende\t\n\n" + kLink +
                             "\n.\nEnde ohne Umbruch";
    const std::string body = body_of(
        build_mail_message(kSender, "a@verein.example", "Betreff", text, kDecember17, "id"));
    // A space or tab at the end of a line may be lost in transit, so both must be written as =20
    // and =09. The equals sign has to become =3D because it introduces an escape.
    EXPECT_NE(body.find("Gr=C3=BC=C3=9Fe an alle =3D Mitglieder=20\r\n"), std::string::npos)
        << body;
    EXPECT_NE(body.find("am Ende=09\r\n"), std::string::npos) << body;
    // Mail lines end in CRLF, so each LF of the input is expected as two characters. Stepping on
    // by 2 passes the LF just inserted, which would otherwise be found again without end.
    std::string expected = text;
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2)
        expected.replace(at, 1, "\r\n");
    // The input has no final line break; the message adds one.
    EXPECT_EQ(decode_quoted_printable(body), expected + "\r\n");
}

TEST(MailMessage, LongAndNonAsciiSubjectsBecomeWholeCharacterEncodedWords) {
    const std::string subject =
        "Einladung zu Schützenverein Grün-Weiß Großostheim e. V. — Jahreshauptversammlung 2026 "
        "in Tessaro ✓";
    const std::string value = encode_header_text(subject);
    const auto words = encoded_word_texts(value);
    // One word would not test the split, so the subject is long enough to need several.
    ASSERT_GT(words.size(), 1u);
    std::string joined;
    for (const auto& w : words) {
        ASSERT_FALSE(w.empty());
        // In UTF-8 a byte of the form 10xxxxxx continues a character. For ü, the bytes C3 BC,
        // masking gives C0 for the first and 80 for the second, so a word starting with BC would
        // be caught.
        EXPECT_NE(static_cast<unsigned char>(w.front()) & 0xC0, 0x80)
            << "a word starts inside a character";
        joined += w;
    }
    // Readers drop the white space between adjacent encoded words, so the subject's own spaces
    // have to be inside the words for the plain joining to match.
    EXPECT_EQ(joined, subject);
    for (const auto& line : lines(value)) EXPECT_LE(line.size(), 76u);

    EXPECT_EQ(encode_header_text("Einladung zu Verein in Tessaro"),
              "Einladung zu Verein in Tessaro");
    EXPECT_EQ(encoded_word_texts(encode_header_text("=?UTF-8?B?eA==?=")).front(),
              "=?UTF-8?B?eA==?=")
        << "text that looks encoded is encoded, not passed through";
}

// Organization names reach invitation subjects; addresses come from sign-ups.
TEST(MailMessage, NoInputStartsAHeaderOfItsOwn) {
    for (const std::string& subject : std::vector<std::string>{
             "Einladung\r\nBcc: alle@example.de", "Einladung\nBcc: alle@example.de",
             "Einladung\rBcc: alle@example.de", "Einladung zu Grün\r\n\r\nText im Body",
             std::string("Null\0Bcc: x@y.de", 16)}) {
        // None of these subjects may make the call throw: the message is still built, with the
        // line breaks and the null byte rendered harmless. The null case is given its length of
        // 16, since a plain literal would end at the null.
        const std::string m =
            build_mail_message(kSender, "a@verein.example", subject, "Text", kDecember17, "id");
        const std::string headers = header_block(m);
        EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << headers;
        EXPECT_EQ(headers.find('\0'), std::string::npos);
        for (const auto& line : lines(headers)) {
            // A line starting with a space continues the header above it and has no name of its
            // own.
            if (line.empty() || line.front() == ' ') continue;
            const std::string name = line.substr(0, line.find(':'));
            EXPECT_TRUE(name == "Date" || name == "From" || name == "To" || name == "Subject" ||
                        name == "Message-ID" || name == "MIME-Version" || name == "Content-Type" ||
                        name == "Content-Transfer-Encoding" || name == "Auto-Submitted")
                << line;
        }
        // The subject with a blank line in it would move the start of the body if the break came
        // through.
        EXPECT_EQ(body_of(m), "Text\r\n");
    }
    // Besides line breaks, this refuses a display name, a second address, a leading space, an
    // empty string and a stray bracket: the recipient must be one bare address.
    for (const std::string to :
         {"a@verein.example\r\nBcc: alle@example.de", "a@verein.example\nX: y",
          "Anna <a@verein.example>", "a@verein.example, b@verein.example", " a@verein.example", "",
          "a@verein.example>"})
        EXPECT_THROW(build_mail_message(kSender, to, "Betreff", "Text", kDecember17, "id"),
                     std::invalid_argument)
            << to;
    // The id is placed between angle brackets, so a ">" followed by a line break could otherwise
    // close it and begin a new header.
    EXPECT_THROW(build_mail_message(kSender, "a@verein.example", "Betreff", "Text", kDecember17,
                                    "id>\r\nBcc: x@y.de"),
                 std::invalid_argument);
}

TEST(MailMessage, SenderNamesAreQuotedOrEncoded) {
    const auto from_line = [](const Mailbox& sender) {
        // From is the second header, after Date, hence index 1.
        return lines(
            build_mail_message(sender, "a@verein.example", "B", "T", kDecember17, "id"))[1];
    };
    EXPECT_EQ(from_line({"", "kasse@verein.example"}), "From: kasse@verein.example");
    EXPECT_EQ(from_line({"Verein \"Blau\" e.V.", "v@verein.example"}),
              "From: \"Verein \\\"Blau\\\" e.V.\" <v@verein.example>");
    EXPECT_EQ(from_line({"Grün", "v@verein.example"}),
              "From: =?UTF-8?B?R3LDvG4=?= <v@verein.example>");
}

// An empty expected value means the text must be refused.
struct MailboxCase {
    std::string text;
    std::optional<Mailbox> expected;
};

TEST(MailMessage, ParsesSenderMailboxes) {
    const std::vector<MailboxCase> cases = {
        {"verein@example.de", Mailbox{"", "verein@example.de"}},
        {"  Verein Blau-Weiß <verein@example.de> ",
         Mailbox{"Verein Blau-Weiß", "verein@example.de"}},
        {"\"Kasse, Verein\" <kasse@example.de>", Mailbox{"Kasse, Verein", "kasse@example.de"}},
        {"<verein@example.de>", Mailbox{"", "verein@example.de"}},
        {"Verein", std::nullopt},
        {"Verein <verein@example.de", std::nullopt},
        {"Verein <>", std::nullopt},
        {"Ver\r\nBcc: x@y.de <verein@example.de>", std::nullopt},
        {"verein@example.de\r\nBcc: x@y.de", std::nullopt},
        {"a@b.de <c@d.de>x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto box = parse_mailbox(c.text);
        // Stops at a mismatch, because the comparisons below read both values. After it, an empty
        // box means a refusal that was expected.
        ASSERT_EQ(box.has_value(), c.expected.has_value()) << c.text;
        if (!box) continue;
        EXPECT_EQ(box->name, c.expected->name) << c.text;
        EXPECT_EQ(box->address, c.expected->address) << c.text;
    }
}

}  // namespace
}  // namespace tessaro::gateway

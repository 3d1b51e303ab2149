/*
 * Checks the two texts that a file transfer is built on: the chat message that offers or withdraws
 * a file, and the request and answer lines of the transfer connection. Each message has a readable
 * part followed by a bracketed tail for programs. The tests build a text, send it through the
 * Windows-1251 encoding and back, and parse it again; then they hand the parsers damaged variants
 * that must be refused. Size wording and the comparison of tokens are checked as well.
 */
#include "files/FileOffer.h"

#include <gtest/gtest.h>

#include "files/SafeFileName.h"
#include "files/TransferLines.h"
#include "platform/cp1251_qt.h"

namespace kelvo {

void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileOffer and outside the unnamed one below. The token is not printed: two offers that differ
// only there look alike in a failure message.
void PrintTo(const FileOffer& o, std::ostream* out) {
    *out << o.id.toStdString() << ' ' << o.name.toStdString() << ' ' << o.size << ' ' << o.sha256.toStdString()
         << ' ' << o.port;
}

namespace {

// Only the name varies between samples. The size of 2411724 bytes divided by 1048576 is just under
// 2.3, which is why the readable parts below say 2.3 MB.
FileOffer Sample(const QString& name) {
    FileOffer offer;
    offer.id = QStringLiteral("0123456789abcdef");
    offer.name = name;
    offer.size = 2411724;
    offer.sha256 = QString(64, QLatin1Char('a'));
    offer.token = QStringLiteral("00112233445566778899aabbccddeeff");
    offer.port = 8178;
    return offer;
}

// What travels: the text in Windows-1251 with references, and what a
// receiver reads back from those bytes.
std::string Wire(const QString& text) { return ToCp1251(text); }

TEST(OfferText, round_trips_through_the_wire_with_the_readable_part_first) {
    // The names aim at the characters the tail itself uses: brackets, percent signs and blanks.
    // Others look like character references, or hold a whole tail of their own, and must come back
    // as typed instead of being decoded or taken for the real one. A name of blanks alone is
    // readable as "file" yet travels as blanks.
    const QString names[] = {
        QStringLiteral("report.pdf"),
        QStringLiteral("отчёт за май.docx"),
        QStringLiteral("a]b[c%d e.txt"),
        QStringLiteral("line\nbreak\r.txt"),
        QStringLiteral("smile 😀.png"),
        QStringLiteral("rtl\u202Egpj.exe"),
        QStringLiteral("&#65; and &amp;.txt"),
        QStringLiteral("offers [kelvo-file 1 x] inside.txt"),
        QStringLiteral("   "),
    };
    for (const QString& name : names) {
        // The offer carries the name as given; only the readable part goes through SafeFileName.
        // The parsed offer is therefore compared with the raw name, line breaks included.
        const FileOffer offer = Sample(name);
        // The readable part names the file as it would be saved.
        const QString readable = QStringLiteral("offers the file ") + SafeFileName(name) + QStringLiteral(", 2.3 MB");
        const QString text = OfferMessageText(offer, readable);
        const std::string wire = Wire(text);
        EXPECT_LE(wire.size(), kMaxOfferTextBytes) << name.toStdString();
        // A peer that knows nothing of files shows the bytes as they are:
        // the readable part first, nothing that breaks a field or a line
        // (the name's own line breaks are escaped in the tail).
        EXPECT_EQ(FromCp1251(wire).left(readable.size()), readable) << name.toStdString();
        EXPECT_EQ(wire.find('\0'), std::string::npos);
        // The last occurrence is the real tail. A name may contain the same marker, but blanks are
        // escaped inside the tail, so the marker with its blank cannot appear again there.
        const std::string tail = wire.substr(wire.rfind("[kelvo-file "));
        // Without the cast, bytes from 0x80 up, such as Cyrillic letters, would be negative where
        // char is signed and fail the comparison.
        for (char c : tail) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << name.toStdString();
        const std::optional<FileOffer> parsed = ParseOfferMessage(FromCp1251(wire));
        ASSERT_TRUE(parsed) << name.toStdString();
        EXPECT_EQ(*parsed, offer);
        EXPECT_EQ(OfferReadablePart(FromCp1251(wire)), readable);
    }
}

TEST(OfferText, a_long_name_is_shortened_keeping_its_extension_so_the_text_fits) {
    // The limit counts bytes on the wire, not characters. The 900 Chinese characters take 8 bytes
    // each, 7200 in all, and the 2000 blanks 3 bytes each, 6000 in all, so shortening by character
    // count would not be enough.
    const QString names[] = {
        QString(3000, QLatin1Char('x')) + QStringLiteral(".pdf"),
        QString(900, QChar(0x4E2D)) + QStringLiteral(".txt"),  // each "&#20013;" on the wire
        QString(2000, QLatin1Char(' ')) + QStringLiteral(".txt"),  // each "%20"
    };
    for (const QString& name : names) {
        const FileOffer offer = Sample(name);
        // The readable part gets a shortened name of its own, while the offer still holds the full
        // one, so it is OfferMessageText that has to shorten the name in the tail.
        const QString text = OfferMessageText(offer, QStringLiteral("offers the file ") + ShortenedFileName(name, 240));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_LE(Wire(text).size(), kMaxOfferTextBytes);
        EXPECT_TRUE(text.startsWith(QStringLiteral("offers the file ")));
        const std::optional<FileOffer> parsed = ParseOfferMessage(FromCp1251(Wire(text)));
        ASSERT_TRUE(parsed);
        // The cut is marked by an ellipsis (U+2026) right before the last four characters, so the
        // first name ends in "….pdf" and the receiver still sees the file type.
        EXPECT_TRUE(parsed->name.endsWith(QChar(0x2026) + name.right(4))) << parsed->name.right(8).toStdString();
        EXPECT_EQ(parsed->sha256, offer.sha256);
        EXPECT_EQ(parsed->size, offer.size);
    }
    // A tighter limit (long nicks) still fits, and one too small for any
    // name gives nothing.
    const QString tight = OfferMessageText(Sample(names[0]), QStringLiteral("offers"), 300);
    EXPECT_LE(Wire(tight).size(), 300u);
    EXPECT_TRUE(ParseOfferMessage(tight));
    // The tail's fixed parts alone take 143 bytes for this sample: the marker and version 14, id
    // 16, size 7, hash 64, token 32, port 4, five blanks and the bracket. No name fits into 100,
    // whereas 300 leaves room for a short one.
    EXPECT_TRUE(OfferMessageText(Sample(names[0]), QStringLiteral("offers"), 100).isEmpty());
}

TEST(OfferText, malformed_tails_are_not_offers) {
    const QString good = OfferMessageText(Sample(QStringLiteral("a.txt")), QStringLiteral("offers"));
    // Proves that the undamaged text parses, so that the refusals below come from the damage and
    // not from a broken sample.
    ASSERT_TRUE(ParseOfferMessage(good));
    const QString id = QStringLiteral("0123456789abcdef"), sha = QString(64, QLatin1Char('a')),
                  token = QStringLiteral("00112233445566778899aabbccddeeff");
    auto tail = [&](const QString& fields) { return QStringLiteral("offers [kelvo-file ") + fields + QLatin1Char(']'); };
    // Each entry changes one thing in a tail that is otherwise well formed. The 20-digit size
    // exceeds what 64 bits can hold, and 65536 is one above the highest port. The %4 in a name
    // survives arg(), since three arguments fill only the three lowest markers, and so reaches the
    // parser as a cut escape.
    const QString bad[] = {
        QStringLiteral("hello"),
        good.chopped(1),                                                                  // no closing bracket
        good + QStringLiteral(" and more"),                                               // not at the end
        tail(QStringLiteral("2 %1 10 %2 %3 8178 a.txt").arg(id, sha, token)),             // unknown version
        tail(QStringLiteral("1 %1 10 %2 %3 8178 a.txt").arg(id.left(15), sha, token)),    // short id
        tail(QStringLiteral("1 %1 10 %2 %3 8178 a.txt").arg(id.toUpper(), sha, token)),   // upper-case hex
        tail(QStringLiteral("1 %1 10 %2 %3 8178 a.txt").arg(id, sha.left(63) + "g", token)),
        tail(QStringLiteral("1 %1 10 %2 %3 8178 a.txt").arg(id, sha, token.left(31))),
        tail(QStringLiteral("1 %1 0 %2 %3 8178 a.txt").arg(id, sha, token)),              // size 0
        tail(QStringLiteral("1 %1 010 %2 %3 8178 a.txt").arg(id, sha, token)),            // leading zero
        tail(QStringLiteral("1 %1 -10 %2 %3 8178 a.txt").arg(id, sha, token)),
        tail(QStringLiteral("1 %1 99999999999999999999 %2 %3 8178 a.txt").arg(id, sha, token)),
        tail(QStringLiteral("1 %1 10 %2 %3 0 a.txt").arg(id, sha, token)),                // port 0
        tail(QStringLiteral("1 %1 10 %2 %3 65536 a.txt").arg(id, sha, token)),
        tail(QStringLiteral("1 %1 10 %2 %3 8178").arg(id, sha, token)),                   // no name
        tail(QStringLiteral("1 %1 10 %2 %3 8178 a b.txt").arg(id, sha, token)),           // a raw blank
        tail(QStringLiteral("1 %1 10 %2 %3 8178 a%G1.txt").arg(id, sha, token)),          // bad escapes
        tail(QStringLiteral("1 %1 10 %2 %3 8178 a%4").arg(id, sha, token)),
        tail(QStringLiteral("1 %1 10 %2 %3 8178 %FF%FE").arg(id, sha, token)),            // not UTF-8
    };
    for (const QString& text : bad) EXPECT_FALSE(ParseOfferMessage(text)) << text.toStdString();
    // Every cut of a good text is refused.
    for (qsizetype n = 0; n < good.size(); ++n) EXPECT_FALSE(ParseOfferMessage(good.left(n))) << n;
}

TEST(OfferText, a_withdrawal_reads_as_a_line_and_names_its_offer_by_id_and_token) {
    const FileOffer offer = Sample(QStringLiteral("отчёт.pdf"));
    const QString readable = QStringLiteral("withdrew the file отчёт.pdf");
    const std::string wire = Wire(WithdrawalMessageText(offer, readable));
    EXPECT_LE(wire.size(), kMaxOfferTextBytes);
    EXPECT_EQ(FromCp1251(wire).left(readable.size()), readable);
    EXPECT_EQ(OfferReadablePart(FromCp1251(wire)), readable);
    // The id and the token are all that a withdrawal brings back; name, size and hash are not part
    // of its tail.
    EXPECT_EQ(ParseWithdrawalMessage(FromCp1251(wire)), (OfferWithdrawal{offer.id, offer.token}));
    // A withdrawal is no offer, an offer no withdrawal.
    EXPECT_FALSE(ParseOfferMessage(FromCp1251(wire)));
    // Both tails begin with "[kelvo-file", so each parser has to turn down the other's message and
    // not stop at the common start.
    EXPECT_FALSE(ParseWithdrawalMessage(OfferMessageText(offer, QStringLiteral("offers"))));
    // A long readable part gives way; the tail stays whole.
    const std::string longWire = Wire(WithdrawalMessageText(offer, QString(3000, QLatin1Char('w'))));
    EXPECT_LE(longWire.size(), kMaxOfferTextBytes);
    EXPECT_TRUE(ParseWithdrawalMessage(FromCp1251(longWire)));
    // In order: no closing bracket, an unknown version, upper-case hex, a short token, no token,
    // and one field too many.
    const char* const malformed[] = {
        "withdrew [kelvo-file-withdrawn 1 0123456789abcdef 00112233445566778899aabbccddeeff",
        "withdrew [kelvo-file-withdrawn 2 0123456789abcdef 00112233445566778899aabbccddeeff]",
        "withdrew [kelvo-file-withdrawn 1 0123456789ABCDEF 00112233445566778899aabbccddeeff]",
        "withdrew [kelvo-file-withdrawn 1 0123456789abcdef 0011]",
        "withdrew [kelvo-file-withdrawn 1 0123456789abcdef]",
        "withdrew [kelvo-file-withdrawn 1 0123456789abcdef 00112233445566778899aabbccddeeff x]",
    };
    for (const char* text : malformed) EXPECT_FALSE(ParseWithdrawalMessage(QString::fromUtf8(text))) << text;
}

TEST(OfferText, sizes_read_as_people_write_them) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {1, "1 byte"},          {17, "17 bytes"},      {1023, "1023 bytes"},    {1024, "1.0 KB"},
        {524288, "512 KB"},     {2411724, "2.3 MB"},   {10485760, "10 MB"},     {1073741824, "1.0 GB"},
    };
    // Units change at multiples of 1024, and one decimal is shown only for values below ten:
    // 2411724 gives 2.3 MB, 10485760 gives 10 MB. Only a single byte gets the singular.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FileSizeText(bytes).toStdString(), text) << bytes;
}

TEST(TransferLinesTest, requests_and_answers_round_trip_and_anything_else_is_refused) {
    const TransferRequest get{TransferRequest::Kind::Get, QStringLiteral("0123456789abcdef"),
                              QStringLiteral("00112233445566778899aabbccddeeff"), 1048576};
    // A CANCEL line has no offset field, and one with a trailing 0 is refused below. The offset
    // must be 0 here for the parsed request to equal this one.
    const TransferRequest cancel{TransferRequest::Kind::Cancel, get.id, get.token, 0};
    for (const TransferRequest& r : {get, cancel}) {
        const std::string line = RequestLine(r);
        // The builders end a line with its newline, while the parsers expect it already removed,
        // hence the substr before each parse.
        ASSERT_EQ(line.back(), '\n');
        EXPECT_LE(line.size(), kMaxLineBytes);
        EXPECT_EQ(ParseRequestLine(line.substr(0, line.size() - 1)), r);
    }
    // The success answer carries the file size and then the offset it starts from; the failure
    // answer carries a word in their place.
    const TransferAnswer ok{true, 2411724, 1048576, {}};
    const TransferAnswer err{false, 0, 0, "refused"};
    for (const TransferAnswer& a : {ok, err}) {
        const std::string line = AnswerLine(a);
        EXPECT_EQ(ParseAnswerLine(line.substr(0, line.size() - 1)), a);
    }
    const std::string badRequests[] = {
        "", "KELVO-FILE 1 GET", "KELVO-FILE 2 GET 0123456789abcdef 00112233445566778899aabbccddeeff 0",
        "KELVO-FILE 1 PUT 0123456789abcdef 00112233445566778899aabbccddeeff 0",
        "KELVO-FILE 1 GET 0123456789abcdef 00112233445566778899aabbccddeeff",
        "KELVO-FILE 1 GET 0123456789abcdef 00112233445566778899aabbccddeeff -1",
        "KELVO-FILE 1 GET 0123456789ABCDEF 00112233445566778899aabbccddeeff 0",
        "KELVO-FILE 1 GET 0123456789abcdef 00112233445566778899aabbccddeeff 0 extra",
        "KELVO-FILE 1 CANCEL 0123456789abcdef 00112233445566778899aabbccddeeff 0",
    };
    for (const std::string& line : badRequests) EXPECT_FALSE(ParseRequestLine(line)) << line;
    // "OK 10 11" is refused because the offset lies past the end of a 10-byte file, and "ERR "
    // because no word follows the blank.
    for (const std::string line : {"", "OK", "OK 10", "OK 10 11", "OK -1 0", "ERR", "ERR ", "YES 1 1"})
        EXPECT_FALSE(ParseAnswerLine(line)) << line;
}

TEST(TransferLinesTest, secrets_compare_equal_only_when_equal) {
    const QString token = QStringLiteral("00112233445566778899aabbccddeeff");
    EXPECT_TRUE(SameSecret(token, token));
    // Only the last character differs, so a comparison that stops early would miss it.
    EXPECT_FALSE(SameSecret(token, QStringLiteral("00112233445566778899aabbccddeefe")));
    // A shorter value must not match as a prefix. Comparing just the common length would accept
    // these 31 characters, and the empty string below as well.
    EXPECT_FALSE(SameSecret(token, token.left(31)));
    EXPECT_FALSE(SameSecret(token, QString()));
}

} // namespace
} // namespace kelvo

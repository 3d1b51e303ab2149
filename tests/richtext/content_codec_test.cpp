/*
 * Checks the byte format of a RichContent from both sides: what EncodeContent writes must come
 * back from DecodeContent, and damaged input must give an empty optional instead of a partial
 * content. Sample supplies the content for the round trip and for the buffers cut short. The last
 * test writes its buffers by hand in the order the format uses: header, images, formats, then
 * blocks, each of the three groups led by its count.
 */
#include "richtext/ContentCodec.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QDataStream>
#include <QIODevice>
#include <QPen>
#include <QTextCharFormat>
#include <QTextImageFormat>

#include "view/widgets_app.h"

namespace kelvo::richtext {
namespace {

// Two lines, one picture, a red colour, a link and a property of a kind
// the buffer does not keep (a pen).
RichContent Sample() {
    RichContent c;
    QImage image(3, 2, QImage::Format_ARGB32);
    // The alpha of 40 makes the picture partly transparent, so losing the alpha channel would fail
    // the comparison.
    image.fill(QColor(10, 20, 30, 40));
    c.Images.emplace_back(kPictureScheme + ":0/ffffff", image);
    QTextCharFormat red;
    // The properties set here differ in kind (a brush, a flag, a string, a list of strings), so
    // each takes its own way through the codec.
    red.setForeground(QColor(255, 0, 0));
    red.setAnchor(true);
    red.setAnchorHref("kelvo-link");
    red.setFontFamilies({"Sans", "Serif"});
    red.setTextOutline(QPen(Qt::blue));
    QTextImageFormat picture;
    // The same name as the entry in Images; this is how the format refers to its pixels.
    picture.setName(kPictureScheme + ":0/ffffff");
    picture.setWidth(3);
    picture.setProperty(QTextFormat::UserProperty + 4, QByteArray(":)"));
    c.Formats = {QTextCharFormat(), red, picture};
    // Pieces refer to Formats by index: "red" uses 1 and the object replacement character, which
    // stands for the picture, uses 2.
    c.Blocks = {{0, {{1, "red"}, {2, QString(QChar(QChar::ObjectReplacementCharacter))}}}, {1, {}}};
    return c;
}

TEST(ContentCodec, a_content_reads_back_as_written_without_what_it_does_not_keep) {
    testing::WidgetsApp();
    const RichContent sample = Sample();
    const std::optional<RichContent> back = DecodeContent(EncodeContent(sample));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->Images.size(), 1u);
    EXPECT_EQ(back->Images[0].first, sample.Images[0].first);
    EXPECT_EQ(back->Images[0].second, sample.Images[0].second);
    // Compared property by property: formats with the same properties set
    // in another order do not compare equal.
    QTextFormat red = sample.Formats[1];
    // The pen is the one property that is not kept, so it is taken out of the expectation.
    red.clearProperty(QTextFormat::TextOutline);
    const std::vector<QTextFormat> expected = {sample.Formats[0], red, sample.Formats[2]};
    ASSERT_EQ(back->Formats.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(back->Formats[i].type(), expected[i].type()) << i;
        EXPECT_TRUE(back->Formats[i].properties() == expected[i].properties()) << i;
    }
    ASSERT_EQ(back->Blocks.size(), 2u);
    EXPECT_EQ(back->Blocks[0].Pieces[0].Text, "red");
    EXPECT_EQ(back->Blocks[0].Pieces[1].Format, 2u);
    EXPECT_TRUE(DecodeContent(EncodeContent(RichContent())).has_value()) << "no line at all";
}

// Every prefix is tried, from no bytes at all up to one byte less than the whole, so a cut inside
// any field or between two fields must be noticed.
TEST(ContentCodec, every_cut_short_buffer_is_refused) {
    testing::WidgetsApp();
    const QByteArray whole = EncodeContent(Sample());
    for (qsizetype length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(DecodeContent(whole.left(length)).has_value()) << "cut at " << length;
}

// Buffers written by hand, each wrong in one way.
TEST(ContentCodec, buffers_that_ask_for_more_than_they_hold_are_refused) {
    testing::WidgetsApp();
    const auto buffer = [](auto&& write) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        // The stream version decides how Qt types are laid out, so it is pinned instead of
        // following the Qt in use.
        s.setVersion(QDataStream::Qt_6_4);
        write(s);
        return out;
    };
    // The operand types set the width of each field on the stream, hence the explicit quint32 and
    // quint16; a plain int would shift everything after it.
    const auto header = [](QDataStream& s, quint16 version = 2) { s << quint32{0x4B565254} << version; };
    struct Case { const char* name; QByteArray bytes; };
    // In the first case three zero counts follow the header, an otherwise empty content, so
    // version 1 is its only fault. The huge counts must be refused by comparing them with the
    // bytes left, before memory is set aside for them.
    const Case cases[] = {
        {"other_version", buffer([&](QDataStream& s) { header(s, 1); s << quint32{0} << quint32{0} << quint32{0}; })},
        {"image_count_beyond_the_bytes", buffer([&](QDataStream& s) { header(s); s << quint32{0x7FFFFFFF}; })},
        {"image_larger_than_its_bytes", buffer([&](QDataStream& s) {
             header(s);
             // 4000 x 4000 pixels at 4 bytes each would need 64,000,000 bytes; 16 are there.
             s << quint32{1} << kPictureScheme + ":x" << quint32{4000} << quint32{4000} << QByteArray(16, 'p');
         })},
        {"image_not_a_picture_of_the_control", buffer([&](QDataStream& s) {
             header(s);
             // Size and bytes agree here (one pixel, 4 bytes), so only the name, which lacks
             // kPictureScheme, can cause the refusal.
             s << quint32{1} << QString("file:///etc/passwd") << quint32{1} << quint32{1} << QByteArray(4, 'p');
         })},
        {"property_list_beyond_the_bytes", buffer([&](QDataStream& s) {
             header(s);
             s << quint32{0} << quint32{1} << qint32{QTextFormat::CharFormat} << quint32{0xFFFFFFF0};
         })},
        {"property_of_an_unknown_kind", buffer([&](QDataStream& s) {
             header(s);
             s << quint32{0} << quint32{1} << qint32{QTextFormat::CharFormat} << quint32{1} << qint32{1}
               << quint8{200};
         })},
        {"text_list_beyond_the_bytes", buffer([&](QDataStream& s) {
             header(s);
             s << quint32{0} << quint32{1} << qint32{QTextFormat::CharFormat} << quint32{1} << qint32{1} << quint8{7}
               << quint32{0x7FFFFFFF};
         })},
        {"format_number_without_a_format", buffer([&](QDataStream& s) {
             header(s);
             // No images and no formats, then one block that names format 0: even the lowest
             // number is out of range in an empty list.
             s << quint32{0} << quint32{0} << quint32{1} << quint32{0} << quint32{0};
         })},
    };
    for (const Case& c : cases) EXPECT_FALSE(DecodeContent(c.bytes).has_value()) << c.name;
}

} // namespace
} // namespace kelvo::richtext

/*
 * Tests how smiley pictures are cut from a strip and how table lines choose among them. The strip
 * tests load a bitmap, split it into square cells and compare the result with the built-in set
 * that stands in when loading fails. The table tests turn a line into an image index and a typed
 * code, first on a handmade table, then on the shipped one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <string>

#include "view/SmileyFaces.h"
#include "view/SmileyImages.h"
#include "platform/cp1251.h"
#include "view/shipped_smiles.h"
#include "view/widgets_app.h"

namespace kelvo {
namespace {

QString BesideTheProgram(const char* name) {
    // applicationDirPath needs a live application object, so this call comes first.
    testing::WidgetsApp();
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

TEST(SmileyStrip, shipped_strip_has_distinct_faces_on_a_transparent_background) {
    const auto strip = LoadSmileyStrip(BesideTheProgram("smiles.bmp"));
    ASSERT_TRUE(strip.has_value());
    EXPECT_EQ(strip->height(), kSmileyCellSize);
    EXPECT_EQ(strip->width() % kSmileyCellSize, 0);
    const SmileyImageSet images = SmileyImagesFromStrip(*strip);
    ASSERT_GE(images.size(), 20u);
    QSet<qint64> distinct;
    for (const QImage& img : images) {
        EXPECT_EQ(img.size(), QSize(kSmileyCellSize, kSmileyCellSize));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);                                 // background
        EXPECT_EQ(qAlpha(img.pixel(kSmileyCellSize / 2, kSmileyCellSize / 2)), 255);  // face
        QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
        // Equal pictures hash alike and collapse into one entry, so the set is as large as the
        // image list only if no two match.
        distinct.insert(qHash(bytes));
    }
    EXPECT_EQ(distinct.size(), static_cast<qsizetype>(images.size()));
    // The built-in set matches the strip, so a missing strip changes nothing.
    const SmileyImageSet builtIn = HelpSmiles();
    // Fatal on mismatch, because the loop below indexes both sets with one counter.
    ASSERT_EQ(builtIn.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(builtIn[i], images[i]) << i;
}

TEST(SmileyStrip, missing_or_unreadable_strip_falls_back_to_the_built_in_set) {
    testing::WidgetsApp();
    QTemporaryDir dir;
    // The directory is still empty here, which covers the missing file; the unreadable one is
    // written next.
    EXPECT_EQ(LoadSmileyImages(dir.path()).size(), static_cast<size_t>(kSmileyFaceCount));
    QFile bad(dir.filePath("smiles.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a bitmap");
    // Closing flushes the text to disk before the loader opens the file by name.
    bad.close();
    EXPECT_FALSE(LoadSmileyStrip(bad.fileName()).has_value());
    EXPECT_EQ(LoadSmileyImages(dir.path()).size(), static_cast<size_t>(kSmileyFaceCount));
}

TEST(SmileyStrip, top_left_colour_is_transparent_wherever_it_appears) {
    // Cells are as wide as the strip is high, so 6 by 3 gives two. Pixel (4, 1) falls in the
    // second, at (4 - 3, 1) = (1, 1). RGB888 carries no alpha, so transparency can come only from
    // the colour match.
    QImage strip(6, 3, QImage::Format_RGB888);
    strip.fill(QColor(0, 255, 0));
    strip.setPixel(4, 1, qRgb(1, 2, 3));
    const SmileyImageSet cells = SmileyImagesFromStrip(strip);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(qAlpha(cells[0].pixel(2, 2)), 0);
    EXPECT_EQ(cells[1].pixel(1, 1), qRgba(1, 2, 3, 255));
    EXPECT_TRUE(SmileyImagesFromStrip(QImage()).empty());
}

TEST(SmileyTable, index_comes_from_the_first_line_of_a_key_and_must_name_an_image) {
    const SmileyLines table = {{":)", "0"}, {"_;)", "1"}, {":(", "x"}, {":O", "3"}, {":)", "2"}, {":P", "-1"},
                               {":D", " 1"}, {"B)", "2"}};
    struct Case { size_t line; std::optional<int> index; };
    const Case cases[] = {{0, 0}, {1, 1}, {2, std::nullopt}, {3, std::nullopt} /* equal to the count */,
                          {4, 0} /* first ":)" decides */, {5, std::nullopt}, {6, std::nullopt}, {7, 2}};
    // With three images the valid indexes are 0 to 2, so "3" is refused and "2" accepted. A value
    // with a leading space is refused too.
    for (const Case& c : cases) EXPECT_EQ(SmileyIndex(table, c.line, 3), c.index) << c.line;
    // Only one leading underscore is dropped, which lets a code starting with ";" be stored as a
    // key.
    EXPECT_EQ(SmileyCode("_;)"), ";)");
    EXPECT_EQ(SmileyCode("__x"), "_x");
    EXPECT_EQ(SmileyCode(":)"), ":)");
}

TEST(SmileyTable, default_table_names_real_images_and_every_code_is_reachable) {
    testing::WidgetsApp();
    const SmileyLines table = testing::ShippedSmileyTable();
    ASSERT_GE(table.size(), 20u);
    QSet<int> used;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string& key = table[i].Key;
        const auto index = SmileyIndex(table, i, kSmileyFaceCount);
        // Must stop the test on failure, since the next line dereferences the index.
        ASSERT_TRUE(index.has_value()) << key;
        used.insert(*index);
        // A key cannot begin with these in an INI file.
        EXPECT_TRUE(key[0] != ';' && key[0] != '[') << key;
        // A code that contains a code listed before it could never match;
        // two keys that differ only in case would merge at the first save.
        const std::string code = SmileyCode(key);
        for (size_t j = 0; j < i; ++j) {
            // If ":)" came before ":))", find would return 0 and this would fail.
            EXPECT_EQ(code.find(SmileyCode(table[j].Key)), std::string::npos) << code << " after " << table[j].Key;
            EXPECT_FALSE(Cp1251EqualNoCase(key, table[j].Key)) << key << " and " << table[j].Key;
        }
    }
    // Each index is below kSmileyFaceCount, so this many distinct ones means no image is left
    // without a code.
    EXPECT_EQ(used.size(), kSmileyFaceCount);
    const auto has = [&](const char* k) {
        return std::any_of(table.begin(), table.end(), [&](const SmileyTableLine& l) { return l.Key == k; });
    };
    // Keys are compared as stored, so the underscore stays in "_;)".
    EXPECT_TRUE(has(":)") && has(":(") && has(":D") && has("_;)"));
}

} // namespace
} // namespace kelvo

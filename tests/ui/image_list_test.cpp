#include <gtest/gtest.h>

#include "chat/ChatScreen.h"
#include "ui/ImageList.h"
#include "view/widgets_app.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

namespace kelvo {
namespace {

// Whether an SVG library is loaded in this process.
bool SvgLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("Svg");
}

bool HasInk(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

// Each picture comes in every size the build renders, each its own picture
// ("channel" must not pick up the read and unread channel's files), and
// showing them never loads the SVG libraries.
TEST(ImageList, every_picture_comes_in_each_rendered_size_from_plain_pngs) {
    testing::WidgetsApp();
    // Other tests in this process may have loaded them (the style's own
    // check marks); on its own, this test starts without.
    const bool svgBefore = SvgLoaded();
    const ImageList images;
    const QList<QSize> sizes{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    std::vector<QIcon> all;
    for (int index : {static_cast<int>(IconRole::Console), static_cast<int>(IconRole::ConsoleNews),
                      static_cast<int>(IconRole::Channel), static_cast<int>(IconRole::ReadChannel),
                      static_cast<int>(IconRole::UnreadChannel), static_cast<int>(IconRole::Private),
                      static_cast<int>(IconRole::MultiAddress), 3, 83, 0, 1, 2})
        all.push_back(images.Icon(index));
    for (ButtonPicture picture : {ButtonPicture::Settings, ButtonPicture::SoundOn, ButtonPicture::SoundMuted,
                                  ButtonPicture::Topic, ButtonPicture::Palette, ButtonPicture::Undo,
                                  ButtonPicture::Program})
        all.push_back(images.Button(picture));

    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].availableSizes(), sizes) << i;
        EXPECT_TRUE(HasInk(all[i], 16)) << i;
        EXPECT_TRUE(HasInk(all[i], 64)) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(all[i].pixmap(16).toImage(), all[j].pixmap(16).toImage()) << i << " and " << j;
    }
    EXPECT_TRUE(images.Icon(99).isNull());

    EXPECT_EQ(SvgLoaded(), svgBefore);
}

} // namespace
} // namespace kelvo

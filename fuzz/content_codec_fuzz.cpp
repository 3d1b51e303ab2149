// Arbitrary bytes as a stored page content (the rich-text control's content
// buffer). Decoding must not crash or trust a count the bytes cannot hold;
// whatever decodes must encode into bytes that decode and encode to the
// same bytes again. The decoded content then goes into a control: its
// picture list must match the document, and what it saves must load into
// another control as the same text, formats and pictures.
//
// KELVO_WRITE_SEEDS=<folder> writes buffers saved by a control (text,
// colours, a link, hidden and protected text, pictures, empty lines) into
// the folder and exits: the seeds in fuzz/corpus/content_codec were made so.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "richtext/ContentCodec.h"
#include "richtext/RichTextControl.h"

namespace {

using namespace kelvo;

QApplication* app = nullptr;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "content_codec_fuzz: %s\n", what);
    std::abort();
}

QImage Square(QColor colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void WriteSeeds(const QString& folder) {
    QDir().mkpath(folder);
    const auto write = [&](const char* name, const RichTextControl& control) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::WriteOnly)) f.write(control.SaveContent());
    };
    RichTextControl control;
    write("empty", control);
    control.AppendLine("");
    write("one_empty_line", control);
    control.Clear();
    control.AppendLine("plain \xcf\xf0\xe8\xe2\xe5\xf2");
    control.AppendLine("red :#nick^#K tail");
    control.SetRangeColour(0, 5, 0x0000FF);
    control.SetRangeHidden(17, 2, true);
    control.SetRangeHidden(23, 3, true);
    control.SetRangeLink(17, 6, true);
    control.SetRangeProtected(0, 5, true);
    write("formats", control);
    control.ReplaceRangeWithPicture(2, 2, "a", Square(Qt::yellow));
    control.ReplaceRangeWithPicture(20, 1, "b", Square(Qt::green), ":)");
    control.ReplaceRangeWithPicture(5, 1, "a", Square(Qt::yellow));
    write("pictures", control);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = new QApplication(*argc, *argv);
    if (const char* seeds = std::getenv("KELVO_WRITE_SEEDS")) {
        WriteSeeds(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<richtext::RichContent> content = richtext::DecodeContent(bytes);
    RichTextControl control;
    Check(control.LoadContent(bytes) == (content.has_value() || bytes.isEmpty()), "load and decode disagree");
    if (!content) {
        Check(control.TextLength() == 0 && control.ObjectCount() == 0, "an unreadable buffer left text");
        return 0;
    }
    const QByteArray once = richtext::EncodeContent(*content);
    const std::optional<richtext::RichContent> again = richtext::DecodeContent(once);
    Check(again.has_value(), "an encoded content does not decode");
    Check(richtext::EncodeContent(*again) == once, "encoding is not stable");

    Check(control.Objects() == control.ScanObjects(), "picture list differs from the document");
    RichTextControl other;
    Check(other.LoadContent(control.SaveContent()), "a saved content does not load");
    Check(other.Text() == control.Text(), "text changed through save and load");
    Check(other.Objects() == control.Objects(), "pictures changed through save and load");
    Check(other.CharColours(0, other.TextLength()) == control.CharColours(0, control.TextLength()),
          "colours changed through save and load");
    for (int i = 0; i < control.TextLength(); ++i) {
        Check(other.CharHidden(i) == control.CharHidden(i), "hidden text changed through save and load");
        Check(other.LinkAt(i) == control.LinkAt(i), "a link changed through save and load");
    }
    return 0;
}

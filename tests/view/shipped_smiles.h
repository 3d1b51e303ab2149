#pragma once
// The [smiles] table of the chat.ini shipped beside the programs, read the
// way the program reads it (so "_" keys, case and quotes behave as there).

#include <QCoreApplication>
#include <QDir>

#include "platform/IniFile.h"
#include "view/SmileyImages.h"

namespace kelvo::testing {

inline SmileyLines ShippedSmileyTable() {
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("chat.ini");
    SmileyLines table;
    for (const auto& [key, value] : IniFile(path.toStdString()).Document().SectionValues("smiles"))
        table.push_back({key, value});
    return table;
}

} // namespace kelvo::testing

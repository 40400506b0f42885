// SPDX-FileCopyrightText: The Abgleich authors
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "records/inifile.h"
#include "ui/mainwindow.h"

#include <memory>

namespace abgleich::test {

// The settings file of the working directory, read as the tool reads it at start; it must
// outlive the window made over it.
inline std::unique_ptr<IniFile> windowSettings() {
    auto file = std::make_unique<IniFile>(TFoAbgleich::AppIniFileStorageGetFileName());
    file->load();
    return file;
}

} // namespace abgleich::test

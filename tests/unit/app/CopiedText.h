#pragma once

#include "core/Capture.h"
#include "core/TextEncoding.h"

// A copy of this text taken into the pane as the program takes it.
inline std::optional<QByteArray> capture(MainState &state, CapturePane &pane, const QString &copied,
                                         bool besideUser = false)
{
    const auto insertion =
        insertCapture(state, pane, copyForPane(copied.toUtf8(), false), besideUser);
    if (!insertion)
        return std::nullopt;
    return insertion->bytes;
}

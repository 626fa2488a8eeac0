#pragma once

#include "platform/box_store/box_store.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kelvanto {

// Every entry of the box file at `path` with its stored bytes, whole-number keys first in
// ascending order, then text keys as SQLite orders them: read in one statement (one snapshot of
// the file) through a connection of its own, opened and closed on the calling thread (any
// thread). `visit(key, stored)` may keep the bytes. Touches no Box: for an owner reading a box of
// many records off its own thread, while it writes nothing to that box. Throws BoxStoreError when
// the file cannot be read.
void readBoxFile(const QString& path,
                 const std::function<void(const BoxKey& key, const QByteArray& stored)>& visit);

}  // namespace kelvanto

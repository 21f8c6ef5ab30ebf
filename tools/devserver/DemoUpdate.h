#pragma once

#include <QString>

namespace devserver {

// A signed newer version for clients to find: UPDATE-NOTES.txt for the
// installation folder, and a copy of the updater itself so that installing
// it takes the updater's self-update path.
namespace DemoUpdate {

extern const QString version;
extern const QString notesArchive;
extern const QString updaterArchive;

// Writes both archives and filelist.txt, signed with the development key,
// into folder; updaterProgram is the tarnwick binary to ship. Throws
// std::runtime_error on failure.
void write(const QString &folder, const QString &updaterProgram);

// True when the manifest at path is one write() made.
bool isDemoManifest(const QString &path);

} // namespace DemoUpdate

} // namespace devserver

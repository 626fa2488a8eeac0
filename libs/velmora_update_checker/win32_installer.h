#pragma once
// Windows only, and free of Qt: the signature check and the start of a downloaded installer.

#include <string>

namespace velmora::win32 {

// Opens `path` for reading with writes and deletion denied to everyone, checks its Authenticode
// signature (no UI, revocation checked over the whole chain) and that the leaf signer's subject
// common name equals `publisher` exactly. Gives the open handle, or null with `why` filled (the
// file is then closed again).
void* verifyAndHoldInstaller(const std::wstring& path, const std::wstring& publisher, std::wstring& why);

// Closes a handle from verifyAndHoldInstaller.
void releaseInstaller(void* handle);

enum class LaunchKind { done, fileNotFound, noAppToOpen, permissionDenied, error };
struct LaunchResult {
    LaunchKind kind = LaunchKind::done;
    std::wstring message;
};

// Starts exactly `path` with no arguments (the shell's "open", which asks for elevation when the
// installer needs it). The caller still holds the file while this runs.
LaunchResult launchInstaller(const std::wstring& path);

}  // namespace velmora::win32

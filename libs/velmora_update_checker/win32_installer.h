#pragma once
// Windows only, and free of Qt: the signature check and the start of a downloaded installer.

#include <string>

namespace velmora::win32 {

// The leaf signer of a verified file: its subject common name and organisation, and the SHA-256
// thumbprint of its certificate in upper-case hex.
struct SignerNames {
    std::wstring commonName;
    std::wstring organisation;
    std::wstring thumbprint;
};

// Opens `path` for reading with writes and deletion denied to everyone and checks its Authenticode
// signature (no UI, revocation checked over the whole chain). Gives the open handle with `signer`
// filled, or null with `why` filled (the file is then closed again). Whether the signer is our
// publisher is the caller's to judge.
void* verifyAndHoldInstaller(const std::wstring& path, SignerNames& signer, std::wstring& why);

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

// Compiled only for Windows; CI compiles it with the MinGW-w64 cross compiler.
#include "velmora_update_checker/win32_installer.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// clang-format off
// The order matters: windows.h first, wincrypt before wintrust, softpub for the verify action.
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
#include <shellapi.h>
// clang-format on

namespace velmora::win32 {

namespace {

std::wstring systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return message;
}

// One subject attribute (`oid`) of a certificate; empty when it has none.
std::wstring subjectAttribute(PCCERT_CONTEXT cert, const char* oid) {
    char id[64] = {};
    for (size_t i = 0; oid[i] && i + 1 < sizeof(id); ++i) id[i] = oid[i];
    const DWORD size = CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, id, nullptr, 0);
    if (size <= 1) return {};
    std::wstring name(size, L'\0');
    CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, id, name.data(), size);
    name.resize(size - 1);
    return name;
}

// The SHA-256 of the whole encoded certificate, upper-case hex; empty when it cannot be had.
std::wstring sha256Thumbprint(PCCERT_CONTEXT cert) {
    BYTE hash[32] = {};
    DWORD size = sizeof(hash);
    if (!CertGetCertificateContextProperty(cert, CERT_SHA256_HASH_PROP_ID, hash, &size) || size != 32)
        return {};
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring hex;
    for (DWORD i = 0; i < size; ++i) {
        hex += digits[hash[i] >> 4];
        hex += digits[hash[i] & 0xF];
    }
    return hex;
}

// The leaf certificate that signed the file, read from the state the trust check kept.
bool leafSigner(HANDLE stateData, SignerNames& out) {
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    if (!provider) return false;
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer) return false;
    CRYPT_PROVIDER_CERT* leaf = WTHelperGetProvCertFromChain(signer, 0);
    if (!leaf || !leaf->pCert) return false;
    out.commonName = subjectAttribute(leaf->pCert, szOID_COMMON_NAME);
    out.organisation = subjectAttribute(leaf->pCert, szOID_ORGANIZATION_NAME);
    out.thumbprint = sha256Thumbprint(leaf->pCert);
    return true;
}

}  // namespace

void* verifyAndHoldInstaller(const std::wstring& path, SignerNames& signer, std::wstring& why) {
    // Read access only, and only readers may share it: nobody can change, replace or delete the
    // file between this check and the start of the installer. A link is opened as itself, not
    // followed, and then refused.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = systemMessage(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        why = L"the installer is not a plain file";
        return nullptr;
    }

    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;  // the check reads the handle we hold, not the path again
    WINTRUST_DATA trust{};
    trust.cbStruct = sizeof(trust);
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &fileInfo;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    const bool named = status == ERROR_SUCCESS && leafSigner(trust.hWVTStateData, signer);
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);

    if (status != ERROR_SUCCESS) {
        why = systemMessage(static_cast<DWORD>(status));
        CloseHandle(file);
        return nullptr;
    }
    if (!named) {
        why = L"its signer could not be read";
        CloseHandle(file);
        return nullptr;
    }
    return file;
}

void releaseInstaller(void* handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(handle));
}

LaunchResult launchInstaller(const std::wstring& path) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpParameters = nullptr;  // no arguments
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) {
        if (info.hProcess) CloseHandle(info.hProcess);
        return {};
    }
    const DWORD code = GetLastError();
    LaunchResult result;
    result.message = systemMessage(code);
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            result.kind = LaunchKind::fileNotFound;
            break;
        case ERROR_NO_ASSOCIATION:
            result.kind = LaunchKind::noAppToOpen;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_CANCELLED:
            result.kind = LaunchKind::permissionDenied;
            break;
        default:
            result.kind = LaunchKind::error;
            break;
    }
    return result;
}

}  // namespace velmora::win32

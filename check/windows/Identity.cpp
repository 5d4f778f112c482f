// Who the library file is on Windows: its size and SHA-256 through Windows' own CNG, its version
// resource, and the file the loader took for a bare name through the module of an address.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <utility>

#include "check/Platform.h"
#include "check/Text.h"
#include "check/windows/WindowsCalls.h"
#include "device/WindowsText.h"

namespace check {
namespace {

struct AlgorithmCloser {
  void operator()(BCRYPT_ALG_HANDLE algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashCloser {
  void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};

void CheckStatus(NTSTATUS status, const char* what) {
  if (status < 0) {
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%08lX", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string("SHA-256 through bcrypt.dll: ") + what + " failed with " +
                             hex.data());
  }
}

// SHA-256 through Windows' own CNG, fed from the file; the file's size is counted on the way.
std::string Sha256Of(const std::filesystem::path& file, uint64_t& size) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  CheckStatus(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
              "opening the algorithm");
  const std::unique_ptr<void, AlgorithmCloser> algorithm_owner(algorithm);
  BCRYPT_HASH_HANDLE hash = nullptr;
  CheckStatus(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), "creating the hash");
  const std::unique_ptr<void, HashCloser> hash_owner(hash);
  size = 0;
  ReadEachChunk(file, [&](const char* bytes, DWORD count) {
    size += count;
    // CNG takes its input as unsigned bytes, without writing to them.
    CheckStatus(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes)), count, 0),
                "hashing");
  });
  std::array<UCHAR, 32> digest{};
  CheckStatus(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
              "finishing the hash");
  return HexText(digest);
}

// One string of the version resource's first language, or empty.
std::string VersionString(const std::vector<BYTE>& block, const std::wstring& language,
                          const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = L"\\StringFileInfo\\" + language + L"\\" + key;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) {
    return {};
  }
  std::wstring_view text(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') {
    text.remove_suffix(1);
  }
  return device::Utf8(text);
}

// The language and code page of the resource's strings, as the query spells them: "041904E3".
std::wstring VersionLanguage(const std::vector<BYTE>& block) {
  struct Translation {
    WORD language;
    WORD code_page;
  };
  void* value = nullptr;
  UINT length = 0;
  std::array<wchar_t, 9> text{};
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
      length >= sizeof(Translation)) {
    const auto* first = static_cast<const Translation*>(value);
    std::swprintf(text.data(), text.size(), L"%04X%04X", first->language, first->code_page);
    return text.data();
  }
  return L"040904B0";  // US English in UTF-16, the resource compilers' default
}

std::optional<std::string> VersionOf(const std::filesystem::path& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<BYTE> block(size);
  if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
    return std::nullopt;
  }
  std::vector<std::string> parts;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    parts.push_back("file version " + std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                    std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                    std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                    std::to_string(LOWORD(fixed->dwFileVersionLS)));
  }
  const std::wstring language = VersionLanguage(block);
  for (const auto& [key, label] :
       {std::pair{L"ProductName", "product "}, std::pair{L"CompanyName", "company "}}) {
    const std::string text = VersionString(block, language, key);
    if (!text.empty()) {
      parts.push_back(label + text);
    }
  }
  if (parts.empty()) {
    return std::nullopt;
  }
  std::string joined = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) {
    joined += ", " + parts[i];
  }
  return joined;
}

}  // namespace

LibraryIdentity IdentifyLibrary(const std::filesystem::path& file) {
  LibraryIdentity identity;
  identity.path = std::filesystem::absolute(file).lexically_normal();
  identity.sha256 = Sha256Of(identity.path, identity.size);
  identity.version = VersionOf(identity.path);
  return identity;
}

std::filesystem::path LoadedFileOf(const void* exported_symbol) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<const wchar_t*>(exported_symbol), &module)) {
    const DWORD error = GetLastError();
    ThrowSystemError("no loaded module holds the address", error);
  }
  return ModuleFile(module);
}

}  // namespace check

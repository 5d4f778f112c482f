// Who the library file is on Linux: its size and its SHA-256 through OpenSSL, and the file the
// loader took for a bare name through dladdr.
#include <dlfcn.h>
#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <stdexcept>

#include "check/Platform.h"
#include "check/Text.h"

namespace check {
namespace {

std::string Sha256Of(const std::filesystem::path& file) {
  std::ifstream input(file, std::ios::binary);
  if (!input) {
    throw std::runtime_error("cannot read " + file.string());
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("cannot start a SHA-256 digest");
  }
  std::array<char, 65536> chunk{};
  while (input.read(chunk.data(), chunk.size()) || input.gcount() > 0) {
    EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(input.gcount()));
  }
  if (input.bad()) {
    throw std::runtime_error("cannot read " + file.string());
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  return HexText(std::span(digest.data(), length));
}

}  // namespace

LibraryIdentity IdentifyLibrary(const std::filesystem::path& file) {
  LibraryIdentity identity;
  identity.path = std::filesystem::absolute(file);
  std::error_code error;
  identity.size = std::filesystem::file_size(identity.path, error);
  if (error) {
    throw std::runtime_error("cannot read " + identity.path.string() + ": " + error.message());
  }
  identity.sha256 = Sha256Of(identity.path);
  return identity;
}

std::filesystem::path LoadedFileOf(const void* exported_symbol) {
  Dl_info info{};
  if (dladdr(exported_symbol, &info) == 0 || info.dli_fname == nullptr) {
    throw std::runtime_error("the system does not say which file holds the library");
  }
  // A library found through a run path is named as "/usr/bin/../lib/...".
  return std::filesystem::absolute(info.dli_fname).lexically_normal();
}

}  // namespace check

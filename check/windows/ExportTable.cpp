// The names a PE library exports, of either width: its export directory, read from the file with
// every offset checked, since the file comes from outside.
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "check/Platform.h"
#include "check/windows/WindowsCalls.h"
#include "device/WindowsText.h"

namespace check {
namespace {

// A PE file's bytes, read with every offset checked, since the file comes from outside.
class PeFile {
 public:
  PeFile(std::vector<char> bytes, std::string name)
      : bytes_(std::move(bytes)), name_(std::move(name)) {}

  uint32_t U16(uint64_t offset) const {
    return static_cast<uint32_t>(Byte(offset) | Byte(offset + 1) << 8);
  }
  uint32_t U32(uint64_t offset) const { return U16(offset) | U16(offset + 2) << 16; }

  // The NUL-terminated text at offset.
  std::string Text(uint64_t offset) const {
    const size_t start = Index(offset);
    const char* begin = bytes_.data() + start;
    const void* end = std::memchr(begin, '\0', bytes_.size() - start);
    if (end == nullptr) {
      Fail("a name runs past the end of the file");
    }
    return {begin, static_cast<const char*>(end)};
  }

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(name_ + " is not a Windows DLL that can be read: " + what);
  }

 private:
  size_t Index(uint64_t offset) const {
    if (offset >= bytes_.size()) {
      Fail("it ends too early");
    }
    return static_cast<size_t>(offset);
  }
  uint32_t Byte(uint64_t offset) const { return static_cast<unsigned char>(bytes_[Index(offset)]); }

  std::vector<char> bytes_;
  std::string name_;
};

// The file offset of an address relative to the image, through the section that holds it.
uint64_t FileOffset(const PeFile& pe, uint64_t sections, uint32_t section_count, uint32_t rva) {
  constexpr uint32_t kSectionSize = 40;
  for (uint32_t i = 0; i < section_count; ++i) {
    const uint64_t section = sections + uint64_t{i} * kSectionSize;
    const uint32_t start = pe.U32(section + 12);
    const uint32_t raw_size = pe.U32(section + 16);
    if (rva >= start && rva - start < raw_size) {
      return uint64_t{pe.U32(section + 20)} + (rva - start);
    }
  }
  pe.Fail("an export lies outside every section");
}

std::vector<std::string> NamesOf(const PeFile& pe) {
  if (pe.U16(0) != 0x5A4D) {  // "MZ"
    pe.Fail("no MZ header");
  }
  const uint64_t header = pe.U32(0x3C);
  if (pe.U32(header) != 0x00004550) {  // "PE\0\0"
    pe.Fail("no PE header");
  }
  const uint32_t section_count = pe.U16(header + 6);
  const uint64_t optional = header + 24;
  const uint64_t sections = optional + pe.U16(header + 20);
  // The two widths differ only in where the data directories begin.
  uint64_t directories = 0;
  switch (pe.U16(optional)) {
    case 0x10B:
      directories = optional + 96;
      break;
    case 0x20B:
      directories = optional + 112;
      break;
    default:
      pe.Fail("an optional header of neither width");
  }
  if (pe.U32(directories - 4) == 0 || pe.U32(directories) == 0) {
    return {};  // no export directory: nothing exported
  }
  const uint64_t exports = FileOffset(pe, sections, section_count, pe.U32(directories));
  const uint32_t name_count = pe.U32(exports + 24);
  const uint32_t names_rva = pe.U32(exports + 32);
  std::vector<std::string> names;
  if (name_count == 0) {
    return names;
  }
  const uint64_t name_table = FileOffset(pe, sections, section_count, names_rva);
  pe.U32(name_table + 4 * uint64_t{name_count} - 4);  // the whole table lies in the file
  names.reserve(name_count);
  for (uint32_t i = 0; i < name_count; ++i) {
    names.push_back(
        pe.Text(FileOffset(pe, sections, section_count, pe.U32(name_table + 4 * uint64_t{i}))));
  }
  return names;
}

}  // namespace

std::vector<std::string> ExportedNames(const std::filesystem::path& file) {
  std::vector<char> bytes;
  ReadEachChunk(file, [&bytes](const char* chunk, DWORD count) {
    bytes.insert(bytes.end(), chunk, chunk + count);
  });
  return NamesOf(PeFile(std::move(bytes), device::Utf8(file.wstring())));
}

}  // namespace check

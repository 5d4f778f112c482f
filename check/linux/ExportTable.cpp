// The names an ELF library exports: its dynamic symbol table, through libelf.
#include <fcntl.h>
#include <gelf.h>

#include "check/Platform.h"
#include "check/linux/Descriptor.h"

namespace check {
namespace {

// An undefined entry is a name the library imports, and name offset 0 is the empty name, so
// neither counts. Local, hidden and internal symbols can't be bound from outside.
bool IsExported(const GElf_Sym& symbol) {
  const unsigned binding = GELF_ST_BIND(symbol.st_info);
  const unsigned visibility = GELF_ST_VISIBILITY(symbol.st_other);
  return symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0 &&
         (binding == STB_GLOBAL || binding == STB_WEAK) &&
         (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

// The defined, visible names of the dynamic symbol table that section holds.
void AddDynamicSymbols(Elf* elf, Elf_Scn* section, const GElf_Shdr& header,
                       std::vector<std::string>& names) {
  Elf_Data* data = elf_getdata(section, nullptr);
  // The entry size comes from the file, so a zero is turned away before the division below.
  if (data == nullptr || header.sh_entsize == 0) {
    return;
  }
  const size_t count = header.sh_size / header.sh_entsize;
  for (size_t i = 0; i < count; ++i) {
    GElf_Sym symbol;
    if (gelf_getsym(data, static_cast<int>(i), &symbol) == nullptr || !IsExported(symbol)) {
      continue;
    }
    // For a symbol table, sh_link is the index of the section holding its strings; a name that
    // can't be resolved gives null and is skipped.
    if (const char* name = elf_strptr(elf, header.sh_link, symbol.st_name)) {
      names.emplace_back(name);
    }
  }
}

}  // namespace

std::vector<std::string> ExportedNames(const std::filesystem::path& file) {
  // Declared before the Elf handle, so it is closed after elf_end, as libelf may read from it
  // until then.
  const Descriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd() < 0) {
    ThrowSystemError("cannot read " + file.string());
  }
  // libelf requires this call before elf_begin, which fails without it.
  elf_version(EV_CURRENT);
  const std::unique_ptr<Elf, decltype(&elf_end)> elf(elf_begin(fd.fd(), ELF_C_READ, nullptr),
                                                     elf_end);
  if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
    throw std::runtime_error(file.string() + " is not an ELF file");
  }
  std::vector<std::string> names;
  bool has_dynamic_symbols = false;
  for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section != nullptr;
       section = elf_nextscn(elf.get(), section)) {
    GElf_Shdr header;
    if (gelf_getshdr(section, &header) != nullptr && header.sh_type == SHT_DYNSYM) {
      has_dynamic_symbols = true;
      AddDynamicSymbols(elf.get(), section, header, names);
    }
  }
  // Throwing here keeps a file without the table distinct from one whose table exports nothing,
  // which returns an empty list.
  if (!has_dynamic_symbols) {
    throw std::runtime_error(file.string() + " has no dynamic symbol table");
  }
  return names;
}

}  // namespace check

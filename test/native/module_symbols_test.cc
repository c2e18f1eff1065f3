// The built module's dynamic symbol table, read from the ELF file itself so
// that a module built for another architecture can be checked here too. The
// module is HWCRC_MODULE from the environment, else the one this build made.
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// A non-empty error means the read stopped early or found no dynamic symbols, so tests assert it
// is empty before trusting the other fields. The sets merge repeated names, while needed keeps the
// order of the dynamic section.
struct DynamicTable {
  std::string error;
  std::set<std::string> defined;    // global or weak symbols the module provides
  std::set<std::string> undefined;  // symbols it needs from elsewhere
  std::vector<std::string> needed;  // DT_NEEDED libraries
};

// An empty environment value counts as unset, so it falls back to the path compiled in.
const char* module_path() {
  const char* path = getenv("HWCRC_MODULE");
  return path != nullptr && *path != '\0' ? path : HWCRC_BUILT_MODULE;
}

template <typename T>
bool read_at(const std::vector<char>& file, uint64_t offset, T* out) {
  // Comparing the remaining bytes by subtraction keeps a huge offset from wrapping, as offset +
  // sizeof(T) could. With a 100-byte file, offset 90 and a 24-byte T, 10 < 24 gives false and
  // leaves out untouched.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  memcpy(out, file.data() + offset, sizeof(T));
  return true;
}

// The fields read below, in the file's byte order turned into this machine's:
// a module built for a big-endian target (s390x) is checked here too.
template <typename T>
void to_host(bool swap, T* field) {
  if (!swap) return;
  // The casts to unsigned and back let signed fields such as d_tag go through the same swap. A
  // field of another size is left as it is.
  if constexpr (sizeof(T) == 2) *field = static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(*field)));
  if constexpr (sizeof(T) == 4) *field = static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(*field)));
  if constexpr (sizeof(T) == 8) *field = static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(*field)));
}

// Section headers, symbols and dynamic entries of either ELF class, with only
// the fields read below turned into this machine's byte order.
template <typename Shdr>
bool read_section(const std::vector<char>& file, uint64_t offset, bool swap, Shdr* out) {
  if (!read_at(file, offset, out)) return false;
  to_host(swap, &out->sh_type);
  to_host(swap, &out->sh_link);
  to_host(swap, &out->sh_offset);
  to_host(swap, &out->sh_size);
  return true;
}

template <typename Sym>
bool read_symbol(const std::vector<char>& file, uint64_t offset, bool swap, Sym* out) {
  if (!read_at(file, offset, out)) return false;
  to_host(swap, &out->st_name);
  to_host(swap, &out->st_shndx);
  return true;
}

template <typename Dyn>
bool read_dynamic_entry(const std::vector<char>& file, uint64_t offset, bool swap, Dyn* out) {
  if (!read_at(file, offset, out)) return false;
  to_host(swap, &out->d_tag);
  to_host(swap, &out->d_un.d_val);
  return true;
}

template <typename Shdr>
std::string string_at(const std::vector<char>& file, const Shdr& table, uint64_t index) {
  if (index >= table.sh_size || table.sh_offset + table.sh_size > file.size()) return "<bad name>";
  const char* start = file.data() + table.sh_offset + index;
  return std::string(start, strnlen(start, table.sh_size - index));
}

// The types of one ELF class.
struct Elf64Types {
  using Ehdr = Elf64_Ehdr;
  using Shdr = Elf64_Shdr;
  using Sym = Elf64_Sym;
  using Dyn = Elf64_Dyn;
};
struct Elf32Types {
  using Ehdr = Elf32_Ehdr;
  using Shdr = Elf32_Shdr;
  using Sym = Elf32_Sym;
  using Dyn = Elf32_Dyn;
};

template <typename Elf>
void read_tables(const std::vector<char>& file, bool swap, DynamicTable& out) {
  using Shdr = typename Elf::Shdr;
  using Sym = typename Elf::Sym;
  using Dyn = typename Elf::Dyn;
  typename Elf::Ehdr header;
  if (!read_at(file, 0, &header)) {
    out.error = "truncated ELF header";
    return;
  }
  to_host(swap, &header.e_shoff);
  to_host(swap, &header.e_shnum);
  std::vector<Shdr> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!read_section(file, header.e_shoff + i * sizeof(Shdr), swap, &sections[i])) {
      out.error = "truncated section headers";
      return;
    }
  }
  bool found = false;
  for (const Shdr& section : sections) {
    if (section.sh_link >= sections.size()) continue;
    const Shdr& strings = sections[section.sh_link];
    if (section.sh_type == SHT_DYNSYM) {
      found = true;
      for (uint64_t at = sizeof(Sym); at + sizeof(Sym) <= section.sh_size; at += sizeof(Sym)) {
        Sym symbol;
        if (!read_symbol(file, section.sh_offset + at, swap, &symbol)) break;
        const unsigned binding = ELF64_ST_BIND(symbol.st_info);  // the same in both classes
        if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
        const std::string name = string_at(file, strings, symbol.st_name);
        (symbol.st_shndx == SHN_UNDEF ? out.undefined : out.defined).insert(name);
      }
    } else if (section.sh_type == SHT_DYNAMIC) {
      for (uint64_t at = 0; at + sizeof(Dyn) <= section.sh_size; at += sizeof(Dyn)) {
        Dyn entry;
        if (!read_dynamic_entry(file, section.sh_offset + at, swap, &entry) || entry.d_tag == DT_NULL) break;
        if (entry.d_tag == DT_NEEDED) out.needed.push_back(string_at(file, strings, entry.d_un.d_val));
      }
    }
  }
  if (!found) out.error = "no dynamic symbol table";
}

DynamicTable read_dynamic_table(const char* path) {
  DynamicTable out;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.error = std::string("cannot open ") + path;
    return out;
  }
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char ident[EI_NIDENT];
  if (!read_at(file, 0, &ident) || memcmp(ident, ELFMAG, SELFMAG) != 0) {
    out.error = "not an ELF file";
    return out;
  }
  const unsigned char order = ident[EI_DATA];
  if ((ident[EI_CLASS] != ELFCLASS64 && ident[EI_CLASS] != ELFCLASS32) ||
      (order != ELFDATA2LSB && order != ELFDATA2MSB)) {
    out.error = "an ELF file of unknown class or byte order";
    return out;
  }
  const bool swap = (order == ELFDATA2MSB) != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
  if (ident[EI_CLASS] == ELFCLASS64) {
    read_tables<Elf64Types>(file, swap, out);
  } else {
    read_tables<Elf32Types>(file, swap, out);
  }
  return out;
}

TEST(ModuleSymbols, ExportsOnlyTheModuleEntry) {
  const DynamicTable table = read_dynamic_table(module_path());
  ASSERT_EQ(table.error, "") << module_path();
  // Comparing whole sets fails on an extra export as well as on a missing entry point.
  EXPECT_EQ(table.defined, std::set<std::string>{"napi_register_module_v1"}) << module_path();
}

// No C++ runtime: nothing mangled, no exception or RTTI support, and no C++
// library among the shared objects the module needs. __cxa_atexit and
// __cxa_finalize are the C library's.
TEST(ModuleSymbols, NeedsNoCxxRuntime) {
#if defined(HWCRC_SANITIZED)
  GTEST_SKIP() << "a sanitized module links the sanitizers' C++ runtime";
#endif
  const DynamicTable table = read_dynamic_table(module_path());
  ASSERT_EQ(table.error, "") << module_path();
  EXPECT_TRUE(table.undefined.count("napi_create_function")) << "the symbol table was not read";
  for (const std::string& name : table.undefined) {
    EXPECT_NE(name.rfind("_Z", 0), 0u) << name;
    const bool from_libc = name == "__cxa_atexit" || name == "__cxa_finalize";
    if (!from_libc) {
      EXPECT_NE(name.rfind("__cxa_", 0), 0u) << name;
    }
    EXPECT_NE(name.rfind("__gxx_", 0), 0u) << name;
    EXPECT_NE(name.rfind("_Unwind_", 0), 0u) << name;
    // 32-bit Arm's unwinder personality routines.
    EXPECT_NE(name.rfind("__aeabi_unwind_cpp_pr", 0), 0u) << name;
  }
  for (const std::string& library : table.needed) {
    EXPECT_EQ(library.find("libstdc++"), std::string::npos) << library;
    EXPECT_EQ(library.find("libc++"), std::string::npos) << library;
    EXPECT_EQ(library.find("libgcc_s"), std::string::npos) << library;
  }
}

}  // namespace

// A QEMU TCG plugin that counts the guest instructions run between calls of
// two marker functions of the guest program, for as many windows as it is
// given:
//   qemu-arm -plugin libqemu_count.so,window=BenchFramesOpen:BenchFramesClose,out=FILE program
// writes "<open> first=<n> total=<n> windows=<n>" per window to FILE.
// Build: g++ -shared -fPIC -O2 bench/qemu_count.cpp -o libqemu_count.so
// The markers are found by symbol name, so position-independent programs
// need no addresses.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qemu_plugin.h"

int qemu_plugin_version = 1;

namespace {

struct Window {
  std::string open, close;
  uint64_t startedAt = 0, first = 0, total = 0, count = 0;
  bool inside = false;
};

uint64_t executed = 0;  // every instruction, bumped inline per block
std::vector<Window> windows;
std::string outPath;

void Open(unsigned int, void *userdata) {
  Window &w = windows[reinterpret_cast<size_t>(userdata)];
  w.inside = true;
  w.startedAt = executed;
}

void Close(unsigned int, void *userdata) {
  Window &w = windows[reinterpret_cast<size_t>(userdata)];
  if (!w.inside) return;
  w.inside = false;
  uint64_t ran = executed - w.startedAt;
  if (w.count++ == 0) w.first = ran;
  w.total += ran;
}

void Translated(qemu_plugin_id_t, struct qemu_plugin_tb *tb) {
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
  // A marker is a leaf: a block in it starts at its entry.
  const char *symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
  if (symbol == nullptr) return;
  for (size_t i = 0; i < windows.size(); i++) {
    void *index = reinterpret_cast<void *>(i);
    if (windows[i].open == symbol) qemu_plugin_register_vcpu_tb_exec_cb(tb, Open, QEMU_PLUGIN_CB_NO_REGS, index);
    if (windows[i].close == symbol) qemu_plugin_register_vcpu_tb_exec_cb(tb, Close, QEMU_PLUGIN_CB_NO_REGS, index);
  }
}

void Exited(qemu_plugin_id_t, void *) {
  FILE *out = outPath.empty() ? stderr : fopen(outPath.c_str(), "w");
  if (out == nullptr) return;
  for (const Window &w : windows)
    fprintf(out, "%s first=%llu total=%llu windows=%llu\n", w.open.c_str(),
            static_cast<unsigned long long>(w.first), static_cast<unsigned long long>(w.total),
            static_cast<unsigned long long>(w.count));
  if (out != stderr) fclose(out);
}

}  // namespace

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *, int argc, char **argv) {
  for (int i = 0; i < argc; i++) {
    std::string arg = argv[i];
    if (arg.rfind("window=", 0) == 0 && arg.find(':') != std::string::npos) {
      Window w;
      w.open = arg.substr(7, arg.find(':') - 7);
      w.close = arg.substr(arg.find(':') + 1);
      windows.push_back(w);
    } else if (arg.rfind("out=", 0) == 0) {
      outPath = arg.substr(4);
    } else {
      fprintf(stderr, "qemu_count: unknown argument %s\n", argv[i]);
      return 1;
    }
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, Translated);
  qemu_plugin_register_atexit_cb(id, Exited, nullptr);
  return 0;
}

#include "Host/Process/Spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace host {
namespace {
constexpr const char* kStartFdVariable = "KOVRA_RUNNER_START_FD";

std::vector<std::string> SplitCommandLine(const char* text) {
  std::vector<std::string> args;
  std::string current;
  bool inToken = false;
  bool quoted = false;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      inToken = true;
    } else if (!quoted && (*p == ' ' || *p == '\t')) {
      if (inToken) args.push_back(current);
      current.clear();
      inToken = false;
    } else {
      current += *p;
      inToken = true;
    }
  }
  if (inToken) args.push_back(current);
  return args;
}
}  // namespace

bool GetExecutablePath(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", out, size);
  if (n <= 0 || static_cast<size_t>(n) >= size) return false;
  out[n] = '\0';
  return true;
}

int StartHeldChild(const char* program, const char* parameters, const char* workingFolder, ChildProcess* child) {
  if (program == nullptr || child == nullptr) return EINVAL;
  std::vector<std::string> args = SplitCommandLine(parameters);
  args.insert(args.begin(), program);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  // The read end alone is handed down.
  char fdText[32];
  snprintf(fdText, sizeof(fdText), "%d", pipeFds[0]);
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (strncmp(*e, kStartFdVariable, strlen(kStartFdVariable)) == 0 && (*e)[strlen(kStartFdVariable)] == '=') continue;
    env.emplace_back(*e);
  }
  env.push_back(std::string(kStartFdVariable) + "=" + fdText);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto itself clears close-on-exec in the child only.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], pipeFds[0]);
  if (workingFolder != nullptr && workingFolder[0] != '\0')
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (rc != 0) {
    close(pipeFds[1]);
    return rc;
  }
  child->pid = pid;
  child->startFd = pipeFds[1];
  return 0;
}

void ReleaseChild(ChildProcess* child) {
  if (child == nullptr || child->startFd < 0) return;
  const char go = 1;
  ssize_t ignored = write(child->startFd, &go, 1);
  (void)ignored;
  close(child->startFd);
  child->startFd = -1;
}

bool ChildHasExited(ChildProcess* child) {
  if (child == nullptr || child->pid <= 0) return true;
  int status = 0;
  const pid_t r = waitpid(child->pid, &status, WNOHANG);
  if (r == child->pid || (r < 0 && errno == ECHILD)) {
    child->pid = -1;
    return true;
  }
  return false;
}

void WaitForStartSignal() {
  const char* text = getenv(kStartFdVariable);
  if (text == nullptr) return;
  const int fd = atoi(text);
  unsetenv(kStartFdVariable);
  if (fd < 0) return;
  char go = 0;
  ssize_t n;
  do {
    n = read(fd, &go, 1);
  } while (n < 0 && errno == EINTR);
  close(fd);
}

int CreateSharedBlock(size_t size, void** memory) {
  *memory = nullptr;
  int fd = memfd_create("kovra-runner-block", 0);  // inheritable: no close-on-exec
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return -1;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return -1;
  }
  *memory = p;
  return fd;
}

void* OpenSharedBlock(int fd, size_t size) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void CloseSharedBlock(int fd, void* memory, size_t size) {
  if (memory != nullptr) munmap(memory, size);
  if (fd >= 0) close(fd);
}

}  // namespace host

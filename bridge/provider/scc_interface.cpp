#include "bridge/provider/scc_interface.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge/provider/message_list.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"
#include "platform/host_process.h"
#include "platform/registry.h"

namespace {

const char kProviderRoot[] = "Software\\SourceCodeControlProvider";
const char kDefaultProviderValue[] = "ProviderRegKey";
const char kServerPathValue[] = "SCCServerPath";
const char kOutOfProcessValue[] = "OutOfProcess";

// Reads a text value through a 260-byte buffer.  The extra byte keeps the
// text terminated even when the value is binary data that fills the buffer.
bool readTextValue(platform::RegistryKey* key, const char* name, char (&buffer)[scc::kTextSize]) {
  std::memset(buffer, 0, sizeof buffer);
  std::uint32_t size = scc::kTextLimit;
  return platform::queryValue(key, name, buffer, &size) == platform::RegistryStatus::ok;
}

// "OutOfProcess"=dword:1 under the provider's key, or
// REVBRIDGE_OUT_OF_PROCESS=1 for every provider.
bool wantsHost(platform::RegistryKey* key) {
  const char* everyProvider = std::getenv("REVBRIDGE_OUT_OF_PROCESS");
  if (everyProvider != nullptr && std::strcmp(everyProvider, "1") == 0) return true;
  unsigned char value[4] = {};
  std::uint32_t size = sizeof value;
  if (platform::queryValue(key, kOutOfProcessValue, reinterpret_cast<char*>(value), &size) !=
          platform::RegistryStatus::ok ||
      size != sizeof value) {
    return false;
  }
  return value[0] == 1 && value[1] == 0 && value[2] == 0 && value[3] == 0;
}

// The registry files that were left out, as diagnostics.
std::vector<std::string> registryProblems() {
  std::vector<std::string> lines;
  for (const platform::RegistrySource& source : platform::registrySources()) {
    if (source.problem.empty()) continue;
    std::string where = source.line > 0 ? ", line " + std::to_string(source.line) : "";
    lines.push_back("Registry file " + source.path + " ignored" + where + ": " + source.problem);
  }
  return lines;
}

}  // namespace

void copyText(char* field, const char* text) {
  std::size_t length = strnlen(text, scc::kTextLimit);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

SccInterface::SccInterface(const char* key) : loadDiagnostics(registryProblems()) {
  construct(loadProvider(key, &loadDiagnostics));
}

SccInterface::SccInterface() : loadDiagnostics(registryProblems()) {
  construct(loadDefaultProvider(&loadDiagnostics));
}

void SccInterface::construct(LoadedProvider provider) {
  providerLibrary = provider.library;
  host_ = std::move(provider.host);
  if (host_ != nullptr) {
    // A host that fails says so in the trace and among the provider's
    // messages, as an error of the provider.
    host_->reportFaultsTo([this](const std::string& text) {
      traceAtLevel(text.c_str(), kLevelCalls);
      textOutCallback(text.c_str(), scc::SCC_MSG_ERROR);
    });
    entryPoints_ = host_.get();
  }
  resetPopulateLists(true);
  resetMessages();
}

SccInterface::~SccInterface() {
  // Only a record that was never handed out is torn down: no project is
  // open and tracing is off, so nothing is traced and nothing closed.
  releaseNames(keepList, keepCount);
  releaseNames(removeList, removeCount);
  keepList = removeList = nullptr;
  clearMessages();
  std::free(traceFile);
  traceFile = nullptr;
  // SccUninitialize runs even though SccInitialize failed, so a provider can
  // release whatever it set up before failing.
  uninitializeProvider();
  if (providerLibrary != nullptr) {
    platform::freeModule(providerLibrary);
    providerLibrary = nullptr;
  }
  host_.reset();
}

SccInterface::LoadedProvider SccInterface::loadProvider(const char* key,
                                                        std::vector<std::string>* diagnostics) {
  LoadedProvider loaded;
  // Keys are held in a 260-byte buffer; a longer one cannot name a key.
  if (key == nullptr || strnlen(key, scc::kTextLimit) >= scc::kTextLimit) return loaded;
  // A key only in the other registry view (a provider of the other
  // bitness) is opened there.
  platform::RegistryView view = platform::RegistryView::own;
  {
    platform::ScopedRegistryKey own(key);
    if (!own) view = platform::RegistryView::other;
  }
  platform::ScopedRegistryKey providerKey(key, view);
  if (!providerKey) return loaded;
  char path[scc::kTextSize];
  if (!readTextValue(providerKey.get(), kServerPathValue, path)) return loaded;
  platform::Machine machine = platform::libraryMachine(path);
  bool foreign = machine != platform::Machine::unknown && machine != platform::ownMachine();
  if (foreign || wantsHost(providerKey.get())) {
    loaded.host = HostClient::start(foreign ? machine : platform::ownMachine(), path);
    if (loaded.host == nullptr && diagnostics != nullptr) {
      diagnostics->push_back(formatText(
          "Provider library %s could not be served by %s", path,
          platform::hostProgramPath(foreign ? machine : platform::ownMachine()).c_str()));
    }
    return loaded;
  }
  loaded.library = platform::loadModule(path);
  if (loaded.library == nullptr && diagnostics != nullptr) {
    diagnostics->push_back(formatText("Provider library %s could not be loaded: %s", path,
                                      platform::lastLoadError().c_str()));
  }
  return loaded;
}

SccInterface::LoadedProvider SccInterface::loadDefaultProvider(
    std::vector<std::string>* diagnostics) {
  char key[scc::kTextSize];
  // The own view's ProviderRegKey, or else the other view's.
  for (platform::RegistryView view : {platform::RegistryView::own, platform::RegistryView::other}) {
    platform::ScopedRegistryKey root(kProviderRoot, view);
    if (!root) continue;
    std::memset(key, 0, sizeof key);
    std::uint32_t size = scc::kTextLimit;
    platform::RegistryStatus status =
        platform::queryValue(root.get(), kDefaultProviderValue, key, &size);
    if (status == platform::RegistryStatus::notFound) continue;
    if (status != platform::RegistryStatus::ok) return {};
    return loadProvider(key, diagnostics);
  }
  return {};
}

EntryPoints& SccInterface::entryPoints() {
  if (entryPoints_ == nullptr) {
    inProcess_.resolve(providerLibrary);
    entryPoints_ = &inProcess_;
  }
  return *entryPoints_;
}

scc::Long SccInterface::initializeProvider() {
  EntryPoints& provider = entryPoints();
  if (!provider.has(scc::Entry::initialize)) return scc::SCC_E_NONSPECIFICERROR;
  scc::Long result =
      provider.initialize(&providerContext, scc::kCallerName, providerName, &capabilities,
                          auxPathLabel, &checkoutCommentLength, &commentLength);
  // A provider that fills the buffers to the end must not make later reads
  // run past them.
  providerName[scc::kTextLimit] = '\0';
  auxPathLabel[scc::kTextLimit] = '\0';
  return result;
}

bool SccInterface::refusesCall(const char* words) {
  if (!providerUninitialized) return false;
  if (words != nullptr) traceAtLevel((std::string("-->") + words).c_str(), kLevelCalls);
  traceAtLevel("Provider was uninitialized", kLevelCalls);
  if (words != nullptr) traceAtLevel((std::string("<--") + words).c_str(), kLevelCalls);
  return true;
}

scc::Long SccInterface::uninitializeProvider() {
  if (refusesCall(nullptr)) return scc::SCC_E_NONSPECIFICERROR;
  providerUninitialized = true;
  EntryPoints& provider = entryPoints();
  if (!provider.has(scc::Entry::uninitialize)) {
    providerContext = nullptr;
    provider.end();
    return scc::SCC_E_NONSPECIFICERROR;
  }
  scc::Long result = provider.uninitialize(providerContext);
  providerContext = nullptr;
  provider.end();
  return result;
}

scc::Long SccInterface::providerVersion() {
  traceAtLevel("-->Getting SCCI version", kLevelArguments);
  EntryPoints& provider = entryPoints();
  scc::Long result = provider.has(scc::Entry::getVersion) ? provider.getVersion() : 0;
  traceAtLevel("<--Getting SCCI version", kLevelArguments);
  return result;
}

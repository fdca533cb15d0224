// SPDX-License-Identifier: Apache-2.0
#include "providers/svn/options.h"

namespace revsvn {

// LockAll counts as on only at exactly 1 and StatusFromServer as off only at 0; other numbers
// leave lockAll false and statusFromServer true.
Options readOptions(platform::RegistryView view) {
  Options options;
  options.lockAll = providers::svnRegistryNumber(view, kLockAllValue, 0) == 1;
  options.statusFromServer = providers::svnRegistryNumber(view, kStatusFromServerValue, 1) != 0;
  options.networkTimeoutSeconds = providers::svnNetworkTimeoutSeconds(view);
  return options;
}

}  // namespace revsvn

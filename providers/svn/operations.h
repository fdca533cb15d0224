// SPDX-License-Identifier: Apache-2.0
// The SCC operations of revsvn over one context; revsvn.cpp exports them.
#pragma once

#include "providers/svn/context.h"

namespace revsvn {

scc::Long initialize(Context** context, char* sccName, scc::Long* capabilities, char* auxPathLabel,
                     scc::Long* checkoutCommentLength, scc::Long* commentLength);
scc::Long openProject(Context& context, char* user, const char* localPath, char* auxProjPath,
                      scc::TextOutProc textOut, scc::Long flags);
scc::Long closeProject(Context& context);
scc::Long getProjPath(Context& context, char* user, char* projectName, const char* localPath,
                      char* auxProjPath, scc::Bool* isNew);
scc::Long get(Context& context, scc::Long count, char** names, scc::Long flags);
scc::Long checkout(Context& context, scc::Long count, char** names, const char* comment);
scc::Long checkin(Context& context, scc::Long count, char** names, const char* comment,
                  scc::Long flags);
scc::Long uncheckout(Context& context, scc::Long count, char** names);
scc::Long add(Context& context, scc::Long count, char** names, const char* comment,
              const scc::Long* fileFlags);
scc::Long remove(Context& context, scc::Long count, char** names, const char* comment);
scc::Long diff(Context& context, const char* name, scc::Long flags);
scc::Long history(Context& context, scc::Long count, char** names);
scc::Long properties(Context& context, const char* name);
scc::Long queryInfo(Context& context, scc::Long count, char** names, scc::Long* statuses);
scc::Long populateList(Context& context, scc::Long command, scc::Long count, char** names,
                       scc::PopulateListProc callback, void* callerData, scc::Long* statuses,
                       scc::Long flags);
scc::Long runScc(Context& context, scc::Long count, char** names);

// Exactly what revsvn implements; checkouts take a comment (svn lock -m).
constexpr scc::Long kCapabilities =
    scc::SCC_CAP_REMOVE | scc::SCC_CAP_DIFF | scc::SCC_CAP_HISTORY | scc::SCC_CAP_PROPERTIES |
    scc::SCC_CAP_RUNSCC | scc::SCC_CAP_GETCOMMANDOPTIONS | scc::SCC_CAP_QUERYINFO |
    scc::SCC_CAP_GETPROJPATH | scc::SCC_CAP_COMMENTCHECKOUT | scc::SCC_CAP_COMMENTCHECKIN |
    scc::SCC_CAP_COMMENTADD | scc::SCC_CAP_COMMENTREMOVE | scc::SCC_CAP_TEXTOUT |
    scc::SCC_CAP_HISTORY_MULTFILE | scc::SCC_CAP_IGNORESPACE | scc::SCC_CAP_POPULATELIST |
    scc::SCC_CAP_REENTRANT;

}  // namespace revsvn

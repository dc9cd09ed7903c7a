// The facts about a layout that the user gives on the command line, as the
// search takes them, and how a search free of them can show that the bytes
// do not bear them out.
#pragma once

#include <vector>

#include "probe/layout.h"
#include "probe/layout_search.h"
#include "probe/probe_settings.h"

// The facts given in `settings`, for the search.
KnownFacts known_facts(const ProbeSettings& settings);

// The search keeps to the facts given, so that a wrong one still leaves a
// best candidate, and with no rivals a confident one. The bytes are asked
// too: when a search free of the facts is sure of a layout that they rule
// out, no candidate is surer than the free search is of its layout, and each
// names the facts that the bytes do not bear out.
void weigh_facts_against_the_bytes(const ProbeInput& input, const KnownFacts& known,
                                   std::vector<Layout>& candidates);

/*
 * Keeps one flag for the whole process, false until it is set.
 */
#include "result_pending.h"

namespace brixfall::console {

namespace {

bool pending = false;

}  // namespace

void setResultPending(bool value) { pending = value; }

bool resultPending() { return pending; }

}  // namespace brixfall::console

/*
 * Tracks the jobs holding the progress window as bits; it hides once none remain.
 */
#include "app/SharedProgress.h"

namespace movra {

void SharedProgress::ShowFor(unsigned use) {
    uses_ |= use;
    display_.ShowProgress();
}

void SharedProgress::Release(unsigned use) {
    uses_ &= ~use;
    if (uses_ == 0) {
        display_.HideProgress();
    }
}

}  // namespace movra

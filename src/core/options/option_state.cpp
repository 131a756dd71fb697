#include "option_state.h"

void TOptionState::Reset() {
    // The member initialisers are the defaults; a fresh object also brings fresh generic option
    // contexts, and the old ones are freed by the move.
    *this = TOptionState();
}

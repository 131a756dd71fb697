/*
 * Keeps the fixed slot array in step with list rows: FindFreeSlot gives the lowest free slot,
 * TakeSlot fills it, ReleaseSlot and ExchangeSlots keep slots in row order on removal and moves,
 * and InitSlots frees everything when the list is cleared.
 */
#include "slot_table.h"

#include <utility>

void TSlotTable::InitSlots() {
    SlotState.fill(kFree);
}

int TSlotTable::FindFreeSlot() const {
    for (int i = 0; i < MaxSlots; ++i)
        if (SlotState[static_cast<size_t>(i)] == kFree)
            return i;
    return -1;
}

void TSlotTable::TakeSlot(int index, const TInputOptions& input, const TOutputOptions& output) {
    const auto i = static_cast<size_t>(index);
    SlotInputs[i] = input;
    SlotOutputs[i] = output;
    SlotState[i] = kFull;
}

void TSlotTable::ReleaseSlot(int row) {
    if (row < 0 || row >= MaxSlots)
        return;
    SlotState[static_cast<size_t>(row)] = kDeleted;
    // Bubbles the released slot to the end one exchange at a time; releasing row 3 of 501 takes
    // 497 exchanges and leaves it in slot 500.
    for (int i = row; i < MaxSlots - 1; ++i)
        ExchangeSlots(i, i + 1);
}

void TSlotTable::ExchangeSlots(int i, int j) {
    if (i == j || i < 0 || j < 0 || i >= MaxSlots || j >= MaxSlots)
        return;
    const auto a = static_cast<size_t>(i);
    const auto b = static_cast<size_t>(j);
    std::swap(SlotInputs[a], SlotInputs[b]);
    std::swap(SlotOutputs[a], SlotOutputs[b]);
    std::swap(SlotState[a], SlotState[b]);
}

int TSlotTable::FullCount() const {
    int n = 0;
    for (const std::string& s : SlotState)
        n += s == kFull ? 1 : 0;
    return n;
}

#pragma once

#include "engine_records.h"

#include <array>
#include <string>

// The fixed table of per-file slots behind the job list. Slot i holds row i's input and output
// records; the state marks it free ("kong"), in use ("Full") or released by a removal
// ("DELETED"). Released slots collect at the end and are not reused until the list is cleared,
// so at most MaxSlots files can be added between two clearings.
class TSlotTable {
public:
    static constexpr int MaxSlots = 501;
    static constexpr const char* kFree = "kong";
    static constexpr const char* kFull = "Full";
    static constexpr const char* kDeleted = "DELETED";

    TSlotTable() { InitSlots(); }

    // Every state back to "kong"; the records stay until a slot is taken again.
    void InitSlots();

    // The lowest free slot, or -1 when none is left.
    int FindFreeSlot() const;

    // Copies the records into slot `index` and marks it "Full".
    void TakeSlot(int index, const TInputOptions& input, const TOutputOptions& output);

    // Removal of row `row`: the slot is marked "DELETED" and moved to the end of the table, every
    // later slot moving down by one so that slots stay aligned with rows.
    void ReleaseSlot(int row);

    // Moving a row: the two slots trade all their members.
    void ExchangeSlots(int i, int j);

    int FullCount() const;

    std::array<TInputOptions, MaxSlots> SlotInputs;
    std::array<TOutputOptions, MaxSlots> SlotOutputs;
    std::array<std::string, MaxSlots> SlotState;
};

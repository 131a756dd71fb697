#pragma once

#include <string>

// Common base of the engine component, the probe, the player, the log router and the jobs:
// an owner, a name and a tag. It is what log lines name as their sender.
class TFFBaseComponent {
public:
    explicit TFFBaseComponent(TFFBaseComponent* owner = nullptr) : Owner(owner) {}
    virtual ~TFFBaseComponent() = default;
    TFFBaseComponent(const TFFBaseComponent&) = delete;
    TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;

    TFFBaseComponent* Owner;
    std::string Name;
    long Tag = 0;
};

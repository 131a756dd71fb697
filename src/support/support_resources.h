#pragma once

// Registers the compiled-in skins, logo and help pages of this static library (idempotent).
void EnsureSupportResources();

// Provisional: replaced by the SDL audio service.
#include "platform/sound.h"

namespace {
class TSilentSound : public TSoundService {
public:
    void Play(const std::string&, std::optional<TMonoTime>) override {}
};
}

std::unique_ptr<TSoundService> CreateSdlSoundService() { return std::make_unique<TSilentSound>(); }

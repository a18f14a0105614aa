#include "USBFtdiLibFtdiApi.h"

// Built without libftdi1: there is no real backend to offer.
std::shared_ptr<const USBFtdiLibFtdiApi> USBFtdiLibFtdiApi::system()
{
    return nullptr;
}

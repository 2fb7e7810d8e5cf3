#ifndef GENERATORS_RATEWRIGHT_PROCESSOR_COUNT_H_
#define GENERATORS_RATEWRIGHT_PROCESSOR_COUNT_H_

namespace ratewright {

// Processors this process may run on (its affinity where the platform tells,
// otherwise all of them); at least 1.
unsigned UsableProcessorCount();

// Logical processors of the machine; at least 1.
unsigned LogicalProcessorCount();

}  // namespace ratewright

#endif  // GENERATORS_RATEWRIGHT_PROCESSOR_COUNT_H_

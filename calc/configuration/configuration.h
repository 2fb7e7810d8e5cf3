#ifndef CALC_CONFIGURATION_CONFIGURATION_H_
#define CALC_CONFIGURATION_CONFIGURATION_H_

// The calculator's global configuration step. The calculator takes every
// input from fixed file names in its working directory, so there are no
// configuration values to read; the step only reports itself.
namespace configuration {

// Prints the two lines of the configuration step. Call once, from the driver.
void Setup();

}  // namespace configuration

#endif  // CALC_CONFIGURATION_CONFIGURATION_H_

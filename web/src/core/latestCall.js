// Calls of one kind where only the answer to the latest call may be drawn:
// a tab's rows, when the learner chose another tab while they were on their
// way. `begin()` marks a new call and gives a test that tells, once its
// answer arrives, whether that call is still the latest.
export function latestCall() {
  let latest = 0
  return {
    begin() {
      latest += 1
      const mine = latest
      return () => mine === latest
    },
  }
}

// A page instance without a view: the record's data as fields, its
// functions bound to it, and setData writing plain fields.
export function instanceOf(record) {
  const vm = JSON.parse(JSON.stringify(record.data))
  for (const [name, value] of Object.entries(record)) {
    if (typeof value === 'function') vm[name] = value.bind(vm)
  }
  vm.setData = (patch) => Object.assign(vm, patch)
  return vm
}

// Injection key through which a page instance finds its entry in the stack.
export const PAGE_ENTRY = Symbol('kavio.pageEntry')

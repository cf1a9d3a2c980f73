// The course list's rules: the title and what a tap on a course opens.
export const courseListTitle = (query) => query.title || '课程'

export function courseAction(course) {
  const url = course && typeof course === 'object' && course.url ? String(course.url) : ''
  return url ? { action: 'open', url } : { action: 'none' }
}

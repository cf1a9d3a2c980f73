// The shared state of a writing drawer: text, pictures, one submission at a
// time; opening (show turning on) clears the form.
import { ref, watch } from 'vue'

export function useComposer(props) {
  const text = ref('')
  const pictures = ref([])
  const busy = ref(false)
  watch(
    () => props.show,
    (show) => {
      if (!show) return
      text.value = ''
      pictures.value = []
      busy.value = false
    },
  )
  // Runs `work` unless a submission is in flight.
  async function once(work) {
    if (busy.value) return
    busy.value = true
    try {
      await work()
    } finally {
      busy.value = false
    }
  }
  return { text, pictures, busy, once }
}

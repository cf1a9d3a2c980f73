import { createApp } from 'vue'
import './styles/tokens.css'
import App from './App.vue'
import { createAppRouter, launchApp } from './core/app.js'
import { isNightMode } from './styles/theme.js'
import { switchNightMode } from './core/nightMode.js'

// a console switch for the whole client, stored like the settings panel's:
// kavio.setNightMode(true)
globalThis.kavio = Object.assign(globalThis.kavio || {}, { setNightMode: switchNightMode, isNightMode })

// the pages sit above everything else, so only the entry lists them
const router = createAppRouter({ modules: import.meta.glob('./pages/**/index.vue') })
createApp(App, { router }).mount('#app')
launchApp(router)

// the journal's line over every page (answers waiting on this computer):
// an app of its own, loaded apart from the entry script
import('./components/JournalLine.vue').then(({ default: JournalLine }) => {
  createApp(JournalLine).mount(document.body.appendChild(document.createElement('div')))
})

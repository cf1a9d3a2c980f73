import { createApp } from 'vue'
import './styles/tokens.css'
import App from './App.vue'
import { createAppRouter, launchApp } from './core/app.js'
import { setNightMode, isNightMode } from './styles/theme.js'

// a console switch for the whole client: kavio.setNightMode(true)
globalThis.kavio = Object.assign(globalThis.kavio || {}, { setNightMode, isNightMode })

const router = createAppRouter()
createApp(App, { router }).mount('#app')
launchApp(router)

import { createApp } from 'vue'
import './styles/tokens.css'
import App from './App.vue'
import { createAppRouter, launchApp } from './core/app.js'

const router = createAppRouter()
createApp(App, { router }).mount('#app')
launchApp(router)

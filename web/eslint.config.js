// Lint for the web client: the recommended JavaScript and Vue rules, with
// every rule about layout left to Prettier (eslint-config-prettier, last).
import js from '@eslint/js'
import vue from 'eslint-plugin-vue'
import globals from 'globals'
import prettier from 'eslint-config-prettier'

export default [
  { ignores: ['dist/**', 'node_modules/**', 'static/**', 'tests/screenshots/**', 'tests/fixtures/**', 'tests/unit/structure/fixtures/**'] },
  js.configs.recommended,
  ...vue.configs['flat/recommended'],
  {
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      globals: { ...globals.browser },
    },
    rules: {
      // an argument or a destructured field left out on purpose starts with "_"
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true }],
      // pages are src/pages/<name>/index.vue: their folder names them
      'vue/multi-word-component-names': 'off',
      // page and component records are written in the page-record order of
      // the framework (data, events, handlers, methods side by side), not
      // the options order of Vue
      'vue/order-in-components': 'off',
    },
  },
  {
    // the page view reports into the router's page entry it is given (its
    // scroll function, the pull-down refresh): the entry is shared by design
    files: ['src/framework/components/PageView.vue'],
    rules: { 'vue/no-mutating-props': 'off' },
  },
  {
    // the one place service HTML is bound, after framework/sanitize.js
    files: ['src/framework/widgets/RichText.vue'],
    rules: { 'vue/no-v-html': 'off' },
  },
  {
    files: ['tests/**', 'vite.config.js', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  prettier,
]

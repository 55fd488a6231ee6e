// The table of page tests (engine-cases.mjs) in Firefox (Debian's firefox-esr).
import { testEngine } from './engine-cases.mjs';

testEngine('firefox');

// The table of page tests (engine-cases.mjs) in WebKit (WebKitGTK's MiniBrowser).
import { testEngine } from './engine-cases.mjs';

testEngine('webkit');

  (func (export "tmb_process") (param $n i32) (loop $forever (br $forever)))

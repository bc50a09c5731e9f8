function n = clusterSliceElements(a)
% Elements of A in one slice of a message: 64 KiB, which a peer's socket buffers take in
% even when it has stopped reading.
  n = floor(65536 / sizeof(feval(class(a), 0)));
end

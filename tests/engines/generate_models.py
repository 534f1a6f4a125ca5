#!/usr/bin/env python3
"""Writes small random-weight models in the engines' real file formats.

    generate_models.py whisper  OUT [--size test|tiny]
    generate_models.py parakeet OUT [--size test|small]
    generate_models.py llama    OUT
    generate_models.py qwen3    OUT_MODEL OUT_PROJECTOR

Tensor names and shapes follow the engines' own loaders. The GGUF models are
written with gguf-py from the pinned llama.cpp sources (PYTHONPATH).

The Whisper model's decoder is wired the same way: its attention adds nothing
and the first layer's MLP moves each token of a short chain to its successor,
so whatever it hears, it says " dictova" after the task token (or the
no-timestamps token) and then ends.

The two GGUF language models are wired as a bigram table: every layer adds
nothing to the residual stream and the output matrix maps each token to one
successor. Whatever the prompt, the answer is then fixed by the prompt's last
token: after "\\n" (the end of a chat template's assistant turn) and after
"<asr_text>" the model says "dictova" and then ends its turn.

Other answers after "\\n" (llama --answer): "endless" says "z" until its budget
ends; "marker" says "ok</s>" and then the lone byte 0xC3 for ever, so only a
caller that stops at the marker gets valid text; "multibyte" says "é" for ever
(two byte tokens each), so a budget can end inside a character.
"""
import argparse
import struct
import sys

import numpy as np

rng = np.random.default_rng(20240611)


def normal(*shape, scale=0.02):
    return (rng.standard_normal(shape) * scale).astype(np.float32)


# ---------------------------------------------------------------- ggml files

def write_ggml_tensor(out, name, data, f16=False):
    data = np.asarray(data)
    data = data.astype(np.float16 if f16 else np.float32)
    raw = name.encode()
    out.write(struct.pack("iii", data.ndim, len(raw), 1 if f16 else 0))
    for d in reversed(data.shape):
        out.write(struct.pack("i", d))
    out.write(raw)
    data.tofile(out)


# Token ids of a multilingual vocabulary of 51865 entries, as whisper.cpp counts them.
WHISPER_EOT, WHISPER_TRANSLATE, WHISPER_TRANSCRIBE, WHISPER_NOT = 50257, 50358, 50359, 50363
WHISPER_WORDS = (" hello", " world", " this", " is", " a", " dictation", " test", " dictova")
WHISPER_ANSWER = 256 + WHISPER_WORDS.index(" dictova")


def whisper_chain():
    """(token, successor) pairs of the fixed answer; the eot ends it."""
    return [(WHISPER_TRANSCRIBE, WHISPER_ANSWER), (WHISPER_TRANSLATE, WHISPER_ANSWER),
            (WHISPER_NOT, WHISPER_ANSWER), (WHISPER_ANSWER, WHISPER_EOT)]


def whisper(path, size):
    state, heads, layers = {"test": (64, 2, 1), "tiny": (384, 6, 4)}[size]
    n_vocab, n_audio_ctx, n_text_ctx, n_mels = 51865, 1500, 448, 80
    chain = whisper_chain()
    # Each token of the chain gets a dimension of its own; every other token embeds as zero.
    dims = {}
    for a, b in chain:
        for t in (a, b):
            dims.setdefault(t, len(dims))
    assert len(dims) <= state and len(chain) <= 4 * state
    embedding = np.zeros((n_vocab, state), np.float32)
    for t, d in dims.items():
        embedding[t, d] = 1.0
    # After the MLP's layer norm a one-hot row reads about 7.9 at its dimension and -0.13
    # elsewhere: hidden unit k fires (about 3.9) only for the k-th chain token, and moves the
    # residual's one from that token's dimension to its successor's.
    up = np.zeros((4 * state, state), np.float32)
    up_bias = np.full(4 * state, -4.0, np.float32)
    down = np.zeros((state, 4 * state), np.float32)
    fired = 3.9
    for k, (a, b) in enumerate(chain):
        up[k, dims[a]] = 1.0
        down[dims[a], k] = -1.0 / fired
        down[dims[b], k] = 1.0 / fired
    with open(path, "wb") as out:
        out.write(struct.pack("I", 0x67676D6C))
        for v in (n_vocab, n_audio_ctx, state, heads, layers, n_text_ctx, state, heads, layers, n_mels, 1):
            out.write(struct.pack("i", v))
        n_fft = 201
        out.write(struct.pack("ii", n_mels, n_fft))
        np.abs(normal(n_mels, n_fft, scale=0.01)).tofile(out)
        # Byte tokens and a few words; the loader names the rest itself.
        words = [bytes([b]) for b in range(256)] + [w.encode() for w in WHISPER_WORDS]
        out.write(struct.pack("i", len(words)))
        for w in words:
            out.write(struct.pack("I", len(w)))
            out.write(w)

        def block(prefix, cross, silent=False, mapping=False):
            parts = ["attn"] + (["cross_attn"] if cross else [])
            for p in parts:
                write_ggml_tensor(out, f"{prefix}.{p}_ln.weight", np.ones(state))
                write_ggml_tensor(out, f"{prefix}.{p}_ln.bias", np.zeros(state))
                write_ggml_tensor(out, f"{prefix}.{p}.query.weight", normal(state, state), f16=True)
                write_ggml_tensor(out, f"{prefix}.{p}.query.bias", np.zeros(state))
                write_ggml_tensor(out, f"{prefix}.{p}.key.weight", normal(state, state), f16=True)
                write_ggml_tensor(out, f"{prefix}.{p}.value.weight", normal(state, state), f16=True)
                write_ggml_tensor(out, f"{prefix}.{p}.value.bias", np.zeros(state))
                out_weight = np.zeros((state, state)) if silent else normal(state, state)
                write_ggml_tensor(out, f"{prefix}.{p}.out.weight", out_weight, f16=True)
                write_ggml_tensor(out, f"{prefix}.{p}.out.bias", np.zeros(state))
            write_ggml_tensor(out, f"{prefix}.mlp_ln.weight", np.ones(state))
            write_ggml_tensor(out, f"{prefix}.mlp_ln.bias", np.zeros(state))
            if mapping:
                write_ggml_tensor(out, f"{prefix}.mlp.0.weight", up, f16=True)
                write_ggml_tensor(out, f"{prefix}.mlp.0.bias", up_bias)
                write_ggml_tensor(out, f"{prefix}.mlp.2.weight", down, f16=True)
            else:
                write_ggml_tensor(out, f"{prefix}.mlp.0.weight", normal(4 * state, state), f16=True)
                write_ggml_tensor(out, f"{prefix}.mlp.0.bias", np.zeros(4 * state))
                mlp_out = np.zeros((state, 4 * state)) if silent else normal(state, 4 * state)
                write_ggml_tensor(out, f"{prefix}.mlp.2.weight", mlp_out, f16=True)
            write_ggml_tensor(out, f"{prefix}.mlp.2.bias", np.zeros(state))

        write_ggml_tensor(out, "encoder.positional_embedding", normal(n_audio_ctx, state))
        write_ggml_tensor(out, "encoder.conv1.weight", normal(state, n_mels, 3), f16=True)
        write_ggml_tensor(out, "encoder.conv1.bias", np.zeros((state, 1)))
        write_ggml_tensor(out, "encoder.conv2.weight", normal(state, state, 3), f16=True)
        write_ggml_tensor(out, "encoder.conv2.bias", np.zeros((state, 1)))
        for i in range(layers):
            block(f"encoder.blocks.{i}", cross=False)
        write_ggml_tensor(out, "encoder.ln_post.weight", np.ones(state))
        write_ggml_tensor(out, "encoder.ln_post.bias", np.zeros(state))
        write_ggml_tensor(out, "decoder.positional_embedding", np.zeros((n_text_ctx, state)))
        write_ggml_tensor(out, "decoder.token_embedding.weight", embedding, f16=True)
        for i in range(layers):
            block(f"decoder.blocks.{i}", cross=True, silent=True, mapping=i == 0)
        # The output is the token embedding again: a large gain makes the successor's logit
        # (about 40) dwarf every other, so no fallback temperature is ever tried.
        write_ggml_tensor(out, "decoder.ln.weight", np.full(state, 5.0))
        write_ggml_tensor(out, "decoder.ln.bias", np.zeros(state))


def parakeet(path, size):
    if size == "test":
        hp = dict(n_vocab=64, n_audio_ctx=3200, n_audio_state=32, n_audio_head=2, n_audio_layer=2, n_mels=80,
                  ftype=0, n_fft=512, subsampling_factor=8, n_subsampling_channels=8, n_conv_kernel=9,
                  n_pred_dim=32, n_pred_layers=1, n_tdt_durations=5, n_max_tokens=10)
    else:  # the layout of the 110M release
        hp = dict(n_vocab=1024, n_audio_ctx=3200, n_audio_state=512, n_audio_head=8, n_audio_layer=17, n_mels=80,
                  ftype=0, n_fft=512, subsampling_factor=8, n_subsampling_channels=256, n_conv_kernel=9,
                  n_pred_dim=640, n_pred_layers=1, n_tdt_durations=5, n_max_tokens=10)
    n_vocab, n_state, n_head = hp["n_vocab"], hp["n_audio_state"], hp["n_audio_head"]
    n_mels, n_fft, n_sub_ch = hp["n_mels"], hp["n_fft"], hp["n_subsampling_channels"]
    dec, n_tdt, k = hp["n_pred_dim"], hp["n_tdt_durations"], hp["n_conv_kernel"]
    n_pre_enc = (n_mels // hp["subsampling_factor"]) * n_sub_ch
    f32 = lambda *s: normal(*s, scale=0.05)
    with open(path, "wb") as out:
        out.write(struct.pack("I", 0x67676D6C))
        for key in ("n_vocab", "n_audio_ctx", "n_audio_state", "n_audio_head", "n_audio_layer", "n_mels", "ftype",
                    "n_fft", "subsampling_factor", "n_subsampling_channels", "n_conv_kernel", "n_pred_dim",
                    "n_pred_layers", "n_tdt_durations", "n_max_tokens"):
            out.write(struct.pack("i", hp[key]))
        n_freqs = n_fft // 2 + 1
        out.write(struct.pack("ii", n_mels, n_freqs))
        np.abs(f32(n_mels, n_freqs)).tofile(out)
        out.write(struct.pack("i", n_fft))
        np.hanning(n_fft).astype(np.float32).tofile(out)
        for d in range(n_tdt):
            out.write(struct.pack("I", d))
        pieces = ["<unk>", "<s>", "</s>"] + ["\u2581" + w for w in ("hello", "world", "this", "is", "a", "test")]
        pieces += [chr(ord("a") + i % 26) * (1 + i // 26) for i in range(n_vocab - len(pieces))]
        out.write(struct.pack("i", n_vocab))
        for p in pieces:
            raw = p.encode()
            out.write(struct.pack("i", len(raw)))
            out.write(raw)

        t = lambda name, data: write_ggml_tensor(out, name, data)
        t("encoder.pre_encode.out.weight", f32(n_state, n_pre_enc))
        t("encoder.pre_encode.out.bias", f32(n_state))
        t("encoder.pre_encode.conv.0.weight", f32(n_sub_ch, 1, 3, 3))
        t("encoder.pre_encode.conv.0.bias", f32(1, n_sub_ch, 1, 1))
        for c in (2, 5):
            t(f"encoder.pre_encode.conv.{c}.weight", f32(n_sub_ch, 1, 3, 3))
            t(f"encoder.pre_encode.conv.{c}.bias", f32(1, n_sub_ch, 1, 1))
            t(f"encoder.pre_encode.conv.{c + 1}.weight", f32(n_sub_ch, n_sub_ch, 1, 1))
            t(f"encoder.pre_encode.conv.{c + 1}.bias", f32(1, n_sub_ch, 1, 1))
        for i in range(hp["n_audio_layer"]):
            p = f"encoder.layers.{i}"
            for ff in ("feed_forward1", "feed_forward2"):
                t(f"{p}.norm_{ff}.weight", np.ones(n_state))
                t(f"{p}.norm_{ff}.bias", np.zeros(n_state))
                t(f"{p}.{ff}.linear1.weight", f32(4 * n_state, n_state))
                t(f"{p}.{ff}.linear2.weight", f32(n_state, 4 * n_state))
                if ff == "feed_forward1":
                    t(f"{p}.norm_conv.weight", np.ones(n_state))
                    t(f"{p}.norm_conv.bias", np.zeros(n_state))
                    t(f"{p}.conv.pointwise_conv1.weight", f32(2 * n_state, n_state))
                    t(f"{p}.conv.depthwise_conv.weight", f32(n_state, k))
                    t(f"{p}.conv.batch_norm.weight", np.ones(n_state))
                    t(f"{p}.conv.batch_norm.bias", np.zeros(n_state))
                    t(f"{p}.conv.batch_norm.running_mean", np.zeros(n_state))
                    t(f"{p}.conv.batch_norm.running_var", np.ones(n_state))
                    write_ggml_tensor(out, f"{p}.conv.batch_norm.num_batches_tracked", np.zeros(1))
                    t(f"{p}.conv.pointwise_conv2.weight", f32(n_state, n_state))
                    t(f"{p}.norm_self_att.weight", np.ones(n_state))
                    t(f"{p}.norm_self_att.bias", np.zeros(n_state))
                    t(f"{p}.self_attn.pos_bias_u", f32(n_head, n_state // n_head))
                    t(f"{p}.self_attn.pos_bias_v", f32(n_head, n_state // n_head))
                    for m in ("q", "k", "v", "out", "pos"):
                        t(f"{p}.self_attn.linear_{m}.weight", f32(n_state, n_state))
            t(f"{p}.norm_out.weight", np.ones(n_state))
            t(f"{p}.norm_out.bias", np.zeros(n_state))
        t("decoder.prediction.embed.weight", f32(n_vocab + 1, dec))
        for i in range(hp["n_pred_layers"]):
            base = "decoder.prediction.dec_rnn.lstm"
            t(f"{base}.weight_ih_l{i}", f32(4 * dec, dec))
            t(f"{base}.weight_hh_l{i}", f32(4 * dec, dec))
            t(f"{base}.bias_h_l{i}", f32(4 * dec))
        t("joint.pred.weight", f32(dec, dec))
        t("joint.pred.bias", f32(dec))
        t("joint.enc.weight", f32(dec, n_state))
        t("joint.enc.bias", f32(dec))
        t("joint.joint_net.2.weight", f32(n_vocab + n_tdt + 1, dec))
        t("joint.joint_net.2.bias", f32(n_vocab + n_tdt + 1))


# ---------------------------------------------------------------- GGUF files

SPECIALS = ["<|endoftext|>", "<|im_start|>", "<|im_end|>", "<|audio_start|>", "<|audio_end|>",
            "<|audio_pad|>", "<asr_text>"]
CHATML = ("{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + "
          "'<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}")
ANSWER = "dictova"


def byte_tokens():
    # GPT-2's printable stand-ins for the 256 byte values.
    bs = list(range(ord("!"), ord("~") + 1)) + list(range(ord("\xa1"), ord("\xac") + 1)) + \
        list(range(ord("\xae"), ord("\xff") + 1))
    cs = bs[:]
    n = 0
    for b in range(256):
        if b not in bs:
            bs.append(b)
            cs.append(256 + n)
            n += 1
    table = dict(zip(bs, (chr(c) for c in cs)))
    return [table[b] for b in range(256)], table


# The bytes said after "\n" and the byte the last one leads back to (None: end
# the turn).
ANSWERS = {
    "dictova": (ANSWER.encode(), None),
    "endless": (b"z", ord("z")),
    "marker": (b"ok</s>\xc3", 0xC3),
    "multibyte": (b"\xc3\xa9", 0xC3),
}


def bigram_vocab(answer="dictova"):
    tokens, table = byte_tokens()
    tokens = tokens + ["\u0120\u0120"] + SPECIALS
    types = [1] * 257 + [3] * len(SPECIALS)
    ids = {t: i for i, t in enumerate(tokens)}
    successor = {}
    said, loop = ANSWERS[answer]
    # "z" repeats itself for ever: a generation that only its budget ends.
    successor[ids["z"]] = ids["z"]
    chain = [ids[table[ord("\n")]]] + [ids[table[b]] for b in said]
    chain.append(ids["<|im_end|>"] if loop is None else ids[table[loop]])
    for a, b in zip(chain, chain[1:]):
        successor[a] = b
    successor[ids["<asr_text>"]] = chain[1]
    # Anything else ends the turn at once.
    return tokens, types, ids, successor


def bigram_tensors(writer, tokens, successor, n_embd, n_layers, n_head, n_ff, qk_norm):
    import gguf  # noqa: F401 (only to fail early with a clear message)
    n_vocab = len(tokens)
    assert n_vocab <= n_embd
    embd = np.zeros((n_vocab, n_embd), np.float32)
    embd[np.arange(n_vocab), np.arange(n_vocab)] = 1.0
    output = np.zeros((n_vocab, n_embd), np.float32)
    end = tokens.index("<|im_end|>")
    for t in range(n_vocab):
        output[successor.get(t, end), t] = 1.0
    writer.add_tensor("token_embd.weight", embd)
    writer.add_tensor("output_norm.weight", np.ones(n_embd, np.float32))
    writer.add_tensor("output.weight", output)
    head = n_embd // n_head
    for i in range(n_layers):
        p = f"blk.{i}"
        writer.add_tensor(f"{p}.attn_norm.weight", np.ones(n_embd, np.float32))
        writer.add_tensor(f"{p}.attn_q.weight", normal(n_embd, n_embd))
        writer.add_tensor(f"{p}.attn_k.weight", normal(n_embd, n_embd))
        writer.add_tensor(f"{p}.attn_v.weight", normal(n_embd, n_embd))
        writer.add_tensor(f"{p}.attn_output.weight", np.zeros((n_embd, n_embd), np.float32))
        if qk_norm:
            writer.add_tensor(f"{p}.attn_q_norm.weight", np.ones(head, np.float32))
            writer.add_tensor(f"{p}.attn_k_norm.weight", np.ones(head, np.float32))
        writer.add_tensor(f"{p}.ffn_norm.weight", np.ones(n_embd, np.float32))
        writer.add_tensor(f"{p}.ffn_gate.weight", normal(n_ff, n_embd))
        writer.add_tensor(f"{p}.ffn_up.weight", normal(n_ff, n_embd))
        writer.add_tensor(f"{p}.ffn_down.weight", np.zeros((n_embd, n_ff), np.float32))


def add_vocab(writer, tokens, types, ids, chat_template=True):
    writer.add_tokenizer_model("gpt2")
    writer.add_tokenizer_pre("default")
    writer.add_token_list(tokens)
    writer.add_token_types(types)
    writer.add_token_merges(["\u0120 \u0120"])
    writer.add_bos_token_id(ids["<|endoftext|>"])
    writer.add_eos_token_id(ids["<|im_end|>"])
    writer.add_add_bos_token(False)
    if chat_template:
        writer.add_chat_template(CHATML)


def finish(writer):
    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()


def llama(path, chat_template=True, answer="dictova"):
    import gguf
    n_embd, n_head, n_layers, n_ff = 320, 4, 2, 64
    tokens, types, ids, successor = bigram_vocab(answer)
    w = gguf.GGUFWriter(path, "llama")
    w.add_name("dictova-test-llama")
    w.add_context_length(4096)
    w.add_embedding_length(n_embd)
    w.add_block_count(n_layers)
    w.add_feed_forward_length(n_ff)
    w.add_head_count(n_head)
    w.add_head_count_kv(n_head)
    w.add_rope_dimension_count(n_embd // n_head)
    w.add_layer_norm_rms_eps(1e-6)
    w.add_file_type(0)
    add_vocab(w, tokens, types, ids, chat_template)
    bigram_tensors(w, tokens, successor, n_embd, n_layers, n_head, n_ff, qk_norm=False)
    finish(w)


def qwen3(model_path, projector_path):
    import gguf
    n_embd, n_head, n_layers, n_ff = 320, 4, 1, 64
    tokens, types, ids, successor = bigram_vocab()
    w = gguf.GGUFWriter(model_path, "qwen3vl")
    w.add_name("dictova-test-qwen3-asr")
    w.add_context_length(8192)
    w.add_embedding_length(n_embd)
    w.add_block_count(n_layers)
    w.add_feed_forward_length(n_ff)
    w.add_head_count(n_head)
    w.add_head_count_kv(n_head)
    w.add_key_length(n_embd // n_head)
    w.add_value_length(n_embd // n_head)
    w.add_rope_dimension_count(n_embd // n_head)
    w.add_rope_dimension_sections([16, 12, 12, 0])
    w.add_rope_freq_base(1000000.0)
    w.add_layer_norm_rms_eps(1e-6)
    w.add_num_deepstack_layers(0)
    w.add_file_type(0)
    add_vocab(w, tokens, types, ids)
    bigram_tensors(w, tokens, successor, n_embd, n_layers, n_head, n_ff, qk_norm=True)
    finish(w)

    # The audio encoder and projector, as the qwen3a projector type loads them.
    a_embd, a_head, a_layers, a_ff, channels, n_mel = 64, 2, 1, 128, 8, 128
    p = gguf.GGUFWriter(projector_path, "clip")
    p.add_string("general.name", "dictova-test-qwen3-asr-mmproj")
    p.add_bool("clip.has_audio_encoder", True)
    p.add_bool("clip.has_vision_encoder", False)
    p.add_string("clip.audio.projector_type", "qwen3a")
    p.add_uint32("clip.audio.embedding_length", a_embd)
    p.add_uint32("clip.audio.feed_forward_length", a_ff)
    p.add_uint32("clip.audio.block_count", a_layers)
    p.add_uint32("clip.audio.attention.head_count", a_head)
    p.add_uint32("clip.audio.projection_dim", n_embd)
    p.add_float32("clip.audio.attention.layer_norm_epsilon", 1e-5)
    p.add_uint32("clip.audio.num_mel_bins", n_mel)
    p.add_uint32("general.file_type", 0)
    p.add_tensor("a.conv2d.1.weight", normal(channels, 1, 3, 3, scale=0.1))
    p.add_tensor("a.conv2d.1.bias", np.zeros((channels, 1, 1), np.float32))
    p.add_tensor("a.conv2d.2.weight", normal(channels, channels, 3, 3, scale=0.1))
    p.add_tensor("a.conv2d.2.bias", np.zeros((channels, 1, 1), np.float32))
    p.add_tensor("a.conv2d.3.weight", normal(channels, channels, 3, 3, scale=0.1))
    p.add_tensor("a.conv2d.3.bias", np.zeros((channels, 1, 1), np.float32))
    p.add_tensor("a.conv_out.weight", normal(a_embd, (n_mel // 8) * channels))
    p.add_tensor("a.position_embd.weight", normal(1500, a_embd))
    for i in range(a_layers):
        b = f"a.blk.{i}"
        for m in ("attn_q", "attn_k", "attn_v", "attn_out"):
            p.add_tensor(f"{b}.{m}.weight", normal(a_embd, a_embd))
            p.add_tensor(f"{b}.{m}.bias", np.zeros(a_embd, np.float32))
        for ln in ("ln1", "ln2"):
            p.add_tensor(f"{b}.{ln}.weight", np.ones(a_embd, np.float32))
            p.add_tensor(f"{b}.{ln}.bias", np.zeros(a_embd, np.float32))
        p.add_tensor(f"{b}.ffn_up.weight", normal(a_ff, a_embd))
        p.add_tensor(f"{b}.ffn_up.bias", np.zeros(a_ff, np.float32))
        p.add_tensor(f"{b}.ffn_down.weight", normal(a_embd, a_ff))
        p.add_tensor(f"{b}.ffn_down.bias", np.zeros(a_embd, np.float32))
    p.add_tensor("a.post_ln.weight", np.ones(a_embd, np.float32))
    p.add_tensor("a.post_ln.bias", np.zeros(a_embd, np.float32))
    p.add_tensor("mm.a.mlp.1.weight", normal(a_embd, a_embd))
    p.add_tensor("mm.a.mlp.1.bias", np.zeros(a_embd, np.float32))
    p.add_tensor("mm.a.mlp.2.weight", normal(n_embd, a_embd))
    p.add_tensor("mm.a.mlp.2.bias", np.zeros(n_embd, np.float32))
    finish(p)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kind", choices=["whisper", "parakeet", "llama", "qwen3"])
    ap.add_argument("outputs", nargs="+")
    ap.add_argument("--size", default="test")
    ap.add_argument("--no-chat-template", action="store_true")
    ap.add_argument("--answer", choices=sorted(ANSWERS), default="dictova")
    a = ap.parse_args()
    if a.kind == "whisper":
        whisper(a.outputs[0], a.size)
    elif a.kind == "parakeet":
        parakeet(a.outputs[0], a.size)
    elif a.kind == "llama":
        llama(a.outputs[0], not a.no_chat_template, a.answer)
    else:
        if len(a.outputs) != 2:
            sys.exit("qwen3 needs the model and the projector paths")
        qwen3(a.outputs[0], a.outputs[1])


if __name__ == "__main__":
    main()
